// Archive comment: how the forms read the comment of an archive's end
// record: decoded as a name without the UTF-8 flag is (from the set of -O
// when one is chosen, else as UTF-8 when it is valid UTF-8, else as code page
// 437), shown on one line for -v and told apart from data for JSON. No state;
// the verbose and JSON forms call it.
#pragma once

#include "names/decoded_name.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The most columns -v shows of a comment before "…".
constexpr std::size_t comment_shown_most = 1000;

// A comment as read.
struct ArchiveComment {
    std::span<const std::uint8_t> bytes; // as stored
    bool utf8;                           // read as UTF-8; else code page 437
    bool from_charset;                   // decoded from the set of -O into `decoded`
    bool lost;                           // ...and bytes not valid in it became U+FFFD
    std::string decoded;
};

// Reads `bytes`, which outlive the result.
ArchiveComment archive_comment_read(std::span<const std::uint8_t> bytes);

// Its characters: the bytes as stored, or those decoded from the set of -O.
DecodedName archive_comment_text(const ArchiveComment& comment);

// Whether the comment is text: no byte lost to the set of -O, and no control
// character but tab, line feed and carriage return.
bool archive_comment_is_text(const ArchiveComment& comment);

// The line -v writes, without its line feed: "comment: " and the comment as
// names are shown (names.h: controls and invisible characters as "?"), each
// line break (CR LF, LF or CR) as "\n", cut after comment_shown_most columns
// with "…".
std::string archive_comment_line(const ArchiveComment& comment);
