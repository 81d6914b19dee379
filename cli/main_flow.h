// Main flow: resolves every argument into archives with the directory
// search, walks each one into the window's list or straight to plain output,
// shows the window on a terminal, and reports what could not be listed. The
// program entry calls it once, after runtime_start, with the specifications
// its options left.
#pragma once

#include "cli/forms.h"
#include "runtime/text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct FlowOptions {
    OutputForm form;                   // the last of -s, -l, -v, --json
    bool recover;                      // -r: list past damage and prefixes
    bool check;                        // -c: compare the local headers with the central directory
    std::vector<std::string> includes; // -i: globs of the members to list
    std::vector<std::string> excludes; // -x: globs of the members to leave out
    // -O: the character set of names not marked as UTF-8, which the program
    // entry chooses (name_charset.h); none: code page 437
    std::optional<std::string> charset;
    bool test;     // -t: decode every selected entry's data and check its CRC-32 and size
    bool print;    // -p: write every selected entry's data to standard output
    unsigned jobs; // -j: the workers of -t; 0: as many as the processors at hand
    bool nested;   // -R: list the archives inside archives too
    // --nested-limit: inflated bytes the nested listing of one archive may read
    std::uint64_t nested_limit = std::uint64_t{4} << 30;
    // --timeout: seconds a remote read may get no byte before it fails; 0:
    // the HTTP client's own (30)
    std::uint32_t stall_seconds = 0;
};

// Each argument is a file specification of its own (of up to 4,095 bytes,
// leading blanks already dropped by the command line); "-" is standard input,
// and an http or https URL that names no file a remote archive, whose "?"
// and "*" are its own (cli/remote_walk.h).
// Returns the exit status: 0 when every argument matched and every file was
// listed whole, 2 otherwise; 4 when all was listed whole and the check found
// a problem, -t an entry that failed, or -p a member that did not match.
int main_flow(std::span<const std::string> arguments, const FlowOptions& options);
