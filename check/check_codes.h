// Check codes: the findings' codes of -c/--check, as findings write them
// ("only-local"), and whether each is a problem or a note. One table, no
// state; the check's rules and its report read it.
#pragma once

#include <cstdint>
#include <string_view>

enum class CheckCode : std::uint8_t {
    only_local,
    only_central,
    name_differs,
    size_differs,
    compressed_differs,
    crc_differs,
    method_differs,
    flags_differs,
    time_differs,
    overlap,
    duplicate_name,
    case_duplicate,
    unsafe_name,
    impossible_ratio,
    encrypted,
    extra_bytes,
    directory_damaged,
    zip64_differs,
    comment,
    superseded,          // an older copy before an older directory, replaced by a later one
    older_directory,     // an older central directory and end record the walk passed
    unsafe_link,         // a symbolic link whose target is absolute or leaves the tree
    directory_with_data, // a name ending in "/" whose size is not 0
};

enum class CheckSeverity : std::uint8_t { problem, note };

// The code as findings write it ("only-local").
std::string_view check_code_text(CheckCode code);
// Its severity, but for extra-bytes, which is a note only for a prefix.
CheckSeverity check_code_severity(CheckCode code);
