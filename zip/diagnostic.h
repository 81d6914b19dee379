// Diagnostics: what the walk has to say about an archive, as values: a kind,
// the offsets and counts it names, and where among nested archives it
// stands. The walk hands them to its caller between the entries, in the
// order things happened; the caller writes them (out/messages.h), through
// diagnostic_text. No state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DiagnosticKind : std::uint8_t {
    invalid_signature,    // a record that is no ZIP record ends the walk
    recover_hint,         // after it, where no directory helps: -r may (once a run)
    directory_lists_more, // first: entries the directory lists; second: those listed
    listed_more,          // the same, more listed than the directory names
    cut_in_directory,     // a central header, and no end record after it
    older_directory,      // an older central directory at `offset` was passed
    superseded,           // first: entries listed that later copies replace; `subject` names them
    sizes_past_end,       // -r: the entry `subject` claims data past the end of the file
    skipped_prefix,       // first: bytes skipped before the first header
    cut_off,              // the file ended before any closing record
    not_archive,          // the file ended before its first record was whole
    another_archive,      // -r: an archive at `offset`, after one that ended
    damage_no_header,     // -r: a bad record at `offset`, and no header after it
    damage_skipped,       // -r: a bad record at `offset`; first: the bytes skipped
    nested_encrypted,     // -R: an archive in an encrypted entry, not listed
    nested_method,        // -R: one of method `first`, not listed
    nested_unknown_size,  // -R: a stored one in a stream, its size only in a descriptor
    nested_too_deep,      // -R: past the depth limit (first)
    nested_budget_spent,  // -R: first: the bytes inflated under one archive, its limit
    nested_damaged,       // -R: the compressed data of a nested archive is no deflate stream
    directory_fault,      // a listing from the central directory: `subject` says what is wrong
};

struct Diagnostic {
    DiagnosticKind kind;
    std::uint64_t offset;
    std::uint64_t first;
    std::uint64_t second;
    // Where it stands below the archive walked: the names of the entries
    // that lead to the archive it is about (or to the entry, for the nested
    // kinds), shown safely and joined by "!/"; empty at the top level.
    std::string inner;
    std::string subject; // names the diagnostic lists, shown safely
};

// What a diagnostic says, as the line after "zipshow: PATH: " reads.
std::string diagnostic_text(const Diagnostic& diagnostic);

// The diagnostics a walk has to hand on, oldest first. Nearly always empty:
// the walk looks at its size once an entry.
struct Diagnostics {
    std::vector<Diagnostic> items;
    std::size_t next; // the first not handed on yet
};

inline bool diagnostics_waiting(const Diagnostics& diagnostics)
{
    return diagnostics.next < diagnostics.items.size();
}

void diagnostics_add(Diagnostics& diagnostics, DiagnosticKind kind, std::uint64_t offset = 0,
                     std::uint64_t first = 0, std::uint64_t second = 0);

// The oldest diagnostic not handed on; diagnostics_waiting must be true. It
// stays valid until the next add.
const Diagnostic& diagnostics_take(Diagnostics& diagnostics);
