// Entry facts: what the walk learned of one entry from its local header, its
// extra field and its data descriptor, and of one archive when its walk ends.
// The walk fills them; every output form formats them. Plain records, no
// operations but the few readings below.
#pragma once

#include "names/decoded_name.h"
#include "names/names.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Flag bits of the local header that the sinks may show.
constexpr std::uint16_t entry_flag_encrypted = 0x0001;
constexpr std::uint16_t entry_flag_descriptor = 0x0008;
constexpr std::uint16_t entry_flag_utf8 = 0x0800;

// Where the bytes of `EntryFacts::name` come from and how they are read.
enum class NameSource : std::uint8_t {
    cp437,            // the name field, as code page 437: all below 0x80, or not valid UTF-8
    utf8_by_flag,     // the name field, valid UTF-8 beyond ASCII, with flag bit 11
    utf8_by_validity, // the name field, valid UTF-8 beyond ASCII, without the flag
    unicode_path,     // the text of the Unicode path field (0x7075), valid UTF-8
    charset,          // the name field decoded from the set of -O into UTF-8 (name_charset.h)
};

// Where a size was taken from; a later source replaces an earlier one.
enum class SizeSource : std::uint8_t { header, zip64, descriptor };

// Where the modification time the long forms show comes from: the header's
// DOS fields alone, or an extra field that gives it in UTC: the extended
// timestamp (0x5455), a Unix field (0x5855 or 0x000d), NTFS's (0x000a).
enum class TimeSource : std::uint8_t { dos, extended, unix_field, ntfs };

// Where a nested entry stands (-R): the entries that hold it, outside in,
// whose paths its name follows. The nested listing owns it; it holds while
// that archive's entries are handed on.
struct EntryNesting {
    std::uint8_t depth;                      // how many hold it
    std::span<const std::string> containers; // their names as decoded (decoded_name.h)
    // Their names joined, each followed by "!/": as shown (names.h), as
    // decoded, and as stored.
    std::string_view shown_prefix;
    std::string_view decoded_prefix;
    std::string_view raw_prefix;
    bool stray; // a container's name holds bytes decoded as U+FFFD
};

// One entry. The spans point into the walk's buffers and hold only while the
// sink is handed the record: a sink that needs the bytes later copies them.
struct EntryFacts {
    std::span<const std::uint8_t> name;        // the name as shown, by `name_source`
    std::span<const std::uint8_t> header_name; // the name field as stored, as far as the file goes
    std::span<const std::uint8_t> extra;       // the extra field, as far as the file goes
    NameSource name_source;
    bool name_replaced; // charset: bytes not valid in the set became U+FFFD
    // The name is printable ASCII (0x20-0x7E) throughout: every form shows its
    // bytes as they are, and the sinks copy them without looking again.
    bool name_printable;
    // The name is UTF-8 of characters that show as themselves wherever they
    // stand (name_code_point_plain): the forms that do not count columns
    // copy it as it is. Known for a name decoded from -O's set.
    bool name_plain;
    bool fields_whole; // the name and extra fields were whole before the file ended

    std::uint64_t compressed_size;
    std::uint64_t uncompressed_size;
    SizeSource compressed_from;
    SizeSource uncompressed_from;
    // A streamed entry whose descriptor never came has only its header's
    // sizes, and 0 there means they were not known when it was written.
    bool compressed_known;
    bool uncompressed_known;
    bool zip64_record; // the extra field holds a Zip64 record (id 1)
    bool descriptor_read;

    std::uint16_t version_needed;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t mod_time; // DOS packed
    std::uint16_t mod_date;
    std::uint32_t crc32;            // the header's
    std::uint32_t descriptor_crc32; // when descriptor_read
    // The modification time of the local extra field (entry_times.h), in
    // seconds since 1970 UTC; not set while mtime_source is dos.
    TimeSource mtime_source;
    std::int64_t mtime;

    std::uint64_t header_offset; // of the local header in the file or stream
    std::uint64_t data_offset;   // of the entry's data
    std::uint64_t end_offset;    // past its data and descriptor, as far as the walk read

    // From the central record's external attributes, where the walk read the
    // directory (behind a prefix, with -r) and a Unix system wrote it: the
    // file's mode (type and permission bits).
    bool mode_known;
    std::uint16_t mode;
    // (in a nested archive: within its container's data, inflated)

    // Where the entry stands among nested archives (-R); none at the top
    // level.
    const EntryNesting* nesting;

    // Listed from its central record alone (central_listing.h), with no look
    // at its local header: the name, sizes and the rest are the record's.
    bool from_central;
};

// How deep an entry stands: 0 at the top level.
inline std::uint8_t entry_depth(const EntryFacts& facts)
{
    return facts.nesting != nullptr ? facts.nesting->depth : 0;
}

// How the forms read `name`.
inline NameEncoding entry_name_encoding(const EntryFacts& facts)
{
    return facts.name_source == NameSource::cp437 ? NameEncoding::cp437 : NameEncoding::utf8;
}

// The name and how to read it as characters: UTF-8 when the walk found it to
// be UTF-8, and also when flag bit 11 says so though it is not valid UTF-8.
inline DecodedName entry_decoded_name(const EntryFacts& facts)
{
    const bool utf8 =
        facts.name_source != NameSource::cp437 || (facts.flags & entry_flag_utf8) != 0;
    return DecodedName{facts.name, utf8};
}

enum class WalkEnd : std::uint8_t {
    closed,            // a central directory or another closing record ended it
    cut_off,           // the file ended before any closing record
    not_archive,       // the file ended before its first record was whole
    invalid_signature, // a record that is no ZIP record
    not_opened,        // walk_archive only: the file could not be opened
    stopped,           // the caller's wait on a stream ended it (the window closed)
    cut_in_directory,  // a central header, and no end record after it
};

struct WalkEnding;

// One archive's walk: what the forms get at its end and the walk returns.
struct WalkResult {
    std::uint32_t entries; // local headers walked, each handed to the sink
    WalkEnd end;
    bool damaged;             // the recovery search skipped bytes after an entry
    std::uint64_t skipped;    // bytes the recovery search passed over, in all
    std::uint64_t end_offset; // where the walk stopped in the file or stream
    // -R: an archive inside was not listed whole, or a limit was passed
    bool nested_incomplete = false;
    // On a regular file: how the walk's end stands against the last end
    // record (walk_end.h), while the walker lives; none elsewhere.
    const WalkEnding* ending = nullptr;
};
