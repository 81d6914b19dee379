// Entry reading: one entry's local header, name and extra field, data and
// descriptor read into its facts from the reader's position on: the walk's
// hot path, inline in each of its callers. No state; the walk calls it.
#pragma once

#include "names/names.h"
#include "zip/descriptor.h"
#include "zip/entry_facts.h"
#include "zip/entry_names.h"
#include "zip/entry_times.h"
#include "zip/local_header.h"
#include "zip/reader.h"
#include "zip/recover.h"

#include <cstdint>
#include <span>

inline std::uint32_t fields_length(const LocalFileHeader& header)
{
    return static_cast<std::uint32_t>(header.name_length) + header.extra_length;
}

// The header's own facts, and its sizes as the first word on them.
inline void take_header(const LocalFileHeader& header, EntryFacts& facts)
{
    facts.version_needed = header.version_needed;
    facts.flags = header.flags;
    facts.method = header.method;
    facts.mod_time = header.mod_time;
    facts.mod_date = header.mod_date;
    facts.crc32 = header.crc32;
    facts.descriptor_crc32 = 0;
    facts.mtime_source = TimeSource::dos;
    facts.compressed_size = header.compressed_size;
    facts.uncompressed_size = header.uncompressed_size;
    facts.compressed_from = facts.uncompressed_from = SizeSource::header;
    facts.zip64_record = false;
    facts.descriptor_read = false;
    facts.nesting = nullptr;
    facts.mode_known = false;
    facts.from_central = false;
}

// The name the entry is shown by: the Unicode path field's text when it is
// usable, else the name field: decoded from the set of -O when one was
// given and bit 11 is clear, else read as UTF-8 when it is valid UTF-8.
// `cut`: the file ended inside the name field, so a UTF-8 sequence may be
// cut short at its end. The name field comes by value, not read back from
// the facts just written.
[[gnu::always_inline]] inline void take_name(EntryFacts& facts,
                                             std::span<const std::uint8_t> header_name, bool cut)
{
    facts.name_replaced = false;
    facts.name_printable = false;
    facts.name_plain = false;
    std::span<const std::uint8_t> unicode_name;
    if (facts.fields_whole && !facts.extra.empty() &&
        entry_unicode_path(facts.extra, header_name, &unicode_name)) {
        facts.name = unicode_name;
        facts.name_source = NameSource::unicode_path;
        return;
    }
    if (entry_name_charset_take(facts, cut)) {
        return;
    }
    facts.name = header_name;
    // Nearly every name is printable ASCII: one scan decides it, and the
    // forms copy it as it is.
    facts.name_printable = name_printable(header_name);
    if (facts.name_printable || name_encoding(header_name, cut) == NameEncoding::cp437) {
        facts.name_source = NameSource::cp437;
    } else {
        facts.name_source = (facts.flags & entry_flag_utf8) != 0 ? NameSource::utf8_by_flag
                                                                 : NameSource::utf8_by_validity;
    }
}

// The name and extra field of the entry whose header is taken into `facts`:
// `both` holds them, as far as the file goes. Its Zip64 sizes are taken
// before.
[[gnu::always_inline]] inline void take_fields(std::span<const std::uint8_t> both,
                                               const LocalFileHeader& header, EntryFacts& facts)
{
    const std::size_t name_delivered =
        both.size() < header.name_length ? both.size() : header.name_length;
    facts.fields_whole = both.size() == fields_length(header);
    const std::span<const std::uint8_t> name = both.first(name_delivered);
    const std::span<const std::uint8_t> extra = both.subspan(name_delivered);
    facts.header_name = name;
    facts.extra = extra;
    if (!extra.empty()) {
        entry_times_take(extra, facts);
    }
    take_name(facts, name, name_delivered < header.name_length);
}

// Whether the sizes came: a descriptor that never came leaves only the
// header's sizes, and 0 there means they were not known when it was written.
[[gnu::always_inline]] inline void take_known(EntryFacts& facts)
{
    const bool streamed = (facts.flags & entry_flag_descriptor) != 0;
    facts.compressed_known = !streamed || facts.descriptor_read || facts.compressed_size != 0;
    facts.uncompressed_known = !streamed || facts.descriptor_read || facts.uncompressed_size != 0;
}

// Reads one entry's header and its name and extra field from the reader's
// position on, into `facts`, and leaves the reader at the entry's data. It
// and pass_data stay inline in each caller: together they are the walk's
// hot path.
[[gnu::always_inline]] inline void read_fields(Reader& reader, const LocalFileHeader& header,
                                               EntryFacts& facts)
{
    facts.header_offset = reader_offset(reader);
    take_header(header, facts);
    reader_consume(reader, local_header_bytes);
    const std::uint32_t fields = fields_length(header);
    facts.data_offset = facts.header_offset + local_header_bytes + fields;
    const std::uint32_t delivered = reader_fill(reader, fields);
    std::span<const std::uint8_t> both(reader_here(reader), delivered);
    reader_consume(reader, delivered);
    // The reads over the data may move the buffer; the fields go where they
    // cannot, unless the data ends within the bytes already read.
    const bool streamed = (header.flags & entry_flag_descriptor) != 0;
    if (header.extra_length != 0) {
        local_header_zip64(
            both.subspan(delivered < header.name_length ? delivered : header.name_length), header,
            facts);
    }
    if (streamed || facts.compressed_size > reader_available(reader)) {
        both = reader_keep(reader, both);
    }
    take_fields(both, header, facts);
}

// Passes over the data of the entry whose fields read_fields read, `passed`
// bytes of it being behind the reader already, to what follows it. False
// when the walk cannot go on after it (the file ended or a skip would pass
// its end). *length_open says whether the end of its data had to be
// searched for.
[[gnu::always_inline]] inline bool pass_data(Reader& reader, EntryFacts& facts,
                                             std::uint64_t passed, bool* length_open)
{
    const bool streamed = (facts.flags & entry_flag_descriptor) != 0;
    bool going_on = true;
    *length_open = streamed && facts.compressed_size == 0;
    if (*length_open) {
        going_on = record_scan_for_descriptor(reader, facts, passed);
    } else {
        going_on =
            passed <= facts.compressed_size && reader_skip(reader, facts.compressed_size - passed);
        if (going_on && streamed) {
            record_read_descriptor(reader, facts);
        }
    }
    return going_on;
}

// Reads one entry from the header at the reader's position on, over its data
// to what follows, into `facts`. False when the walk cannot go on after it
// (the file ended or a skip would pass its end); the facts are whole either
// way. *length_open says whether the end of its data had to be searched for.
[[gnu::always_inline]] inline bool read_entry(Reader& reader, const LocalFileHeader& header,
                                              EntryFacts& facts, bool* length_open)
{
    read_fields(reader, header, facts);
    *length_open = false;
    const bool going_on = facts.fields_whole && pass_data(reader, facts, 0, length_open);
    take_known(facts);
    facts.end_offset = reader_offset(reader);
    return going_on;
}

// The entry of a header that the recovery search held while it read on
// through its data: its fields kept, the reader at its data's end.
inline bool read_held_entry(Reader& reader, const HeldHeader& held, EntryFacts& facts)
{
    facts.header_offset = held.offset;
    take_header(held.header, facts);
    const std::uint32_t fields = fields_length(held.header);
    facts.data_offset = held.offset + local_header_bytes + fields;
    const std::span<const std::uint8_t> both(reader.kept, fields);
    local_header_zip64(both.subspan(held.header.name_length), held.header, facts);
    take_fields(both, held.header, facts);
    const bool going_on = reader_offset(reader) == held.data_end;
    if (going_on && (held.header.flags & entry_flag_descriptor) != 0) {
        record_read_descriptor(reader, facts);
    }
    take_known(facts);
    facts.end_offset = reader_offset(reader);
    return going_on;
}
