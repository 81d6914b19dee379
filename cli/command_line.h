// Command line: turns the program's arguments into what the run is to do:
// the options and the file specifications they leave, or one of the answers
// that end the program at once (the usage, the version, the three help
// lines, a refusal). The program entry calls it once. It keeps no state and
// looks at the file system only to tell whether an argument names an entry.
#pragma once

#include "cli/main_flow.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The longest specification taken: a Linux path, terminator aside.
constexpr std::size_t command_line_longest_argument = 4095;

enum class CommandAction : std::uint8_t {
    list,    // walk the specifications
    usage,   // -h, --help
    version, // -V, --version
    help,    // a "?" in an argument that names nothing: the three help lines
    refuse,  // a bad option or argument: `refusal` says why
};

struct CommandLine {
    CommandAction action;
    FlowOptions options;
    // Each a file specification of its own, leading blanks and tabs already
    // dropped where the argument as given names nothing.
    std::vector<std::string> specifications;
    std::string refusal; // the message after "zipshow: ", shown safely
    bool refusal_hint;   // "Try 'zipshow --help'..." follows it
};

// The arguments after the program's name. Options are options wherever they
// stand before "--", also when a file of their name exists; a value option
// takes the rest of its word or the next argument, which is never a
// specification and never asks for help. A "?" asks for help only in an
// argument that names no existing entry, and as a letter among short options
// ("-?") always; -h and -V (and their long forms) win over it, the first of
// them given over the other. An http or https URL never asks for help: its
// "?" starts its query.
CommandLine command_line_parse(std::span<char* const> arguments);
