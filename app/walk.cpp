#include "app/walk.h"

#include "app/central_walk.h"
#include "app/messages.h"
#include "app/names.h"
#include "app/records.h"
#include "app/recover.h"

#include <variant>

// The header's own facts, and its sizes as the first word on them.
static void take_header(const LocalFileHeader& header, EntryFacts& facts)
{
    facts.version_needed = header.version_needed;
    facts.flags = header.flags;
    facts.method = header.method;
    facts.mod_time = header.mod_time;
    facts.mod_date = header.mod_date;
    facts.crc32 = header.crc32;
    facts.descriptor_crc32 = 0;
    facts.compressed_size = header.compressed_size;
    facts.uncompressed_size = header.uncompressed_size;
    facts.compressed_from = facts.uncompressed_from = SizeSource::header;
    facts.zip64_record = false;
    facts.descriptor_read = false;
}

// The name the entry is shown by: the Unicode path field's text when it is
// usable, else the name field, read as UTF-8 when it is valid UTF-8.
static void take_name(EntryFacts& facts)
{
    std::span<const std::uint8_t> unicode_name;
    if (facts.fields_whole && name_unicode_path(facts.extra, facts.header_name, &unicode_name)) {
        facts.name = unicode_name;
        facts.name_source = NameSource::unicode_path;
        return;
    }
    facts.name = facts.header_name;
    if (name_encoding(facts.name, false) == NameEncoding::cp437) {
        facts.name_source = NameSource::cp437;
    } else {
        facts.name_source = (facts.flags & entry_flag_utf8) != 0 ? NameSource::utf8_by_flag
                                                                 : NameSource::utf8_by_validity;
    }
}

// Reads one entry from the header at the reader's position on, over its data
// to what follows, into `facts`. False when the walk cannot go on after it
// (the file ended or a skip would pass its end); the facts are whole either
// way.
static bool read_entry(Reader& reader, const LocalFileHeader& header, EntryFacts& facts)
{
    facts.header_offset = reader_offset(reader);
    take_header(header, facts);
    reader_consume(reader, local_header_bytes);
    const std::uint32_t fields =
        static_cast<std::uint32_t>(header.name_length) + header.extra_length;
    facts.data_offset = facts.header_offset + local_header_bytes + fields;
    const std::uint32_t delivered = reader_fill(reader, fields);
    const std::uint32_t name_delivered =
        delivered < header.name_length ? delivered : header.name_length;
    std::span<const std::uint8_t> both(reader_here(reader), delivered);
    reader_consume(reader, delivered);
    facts.fields_whole = delivered == fields;
    record_read_zip64(both.subspan(name_delivered), header, facts);

    // The reads over the data may move the buffer; the fields go where they
    // cannot, unless the data ends within the bytes already read.
    const bool streamed = (header.flags & entry_flag_descriptor) != 0;
    if (streamed || facts.compressed_size > reader_available(reader)) {
        both = reader_keep(reader, both);
    }
    facts.header_name = both.first(name_delivered);
    facts.extra = both.subspan(name_delivered);
    take_name(facts);

    bool going_on = facts.fields_whole;
    if (going_on && streamed && facts.compressed_size == 0) {
        going_on = record_scan_for_descriptor(reader, facts);
    } else if (going_on) {
        going_on = reader_skip(reader, facts.compressed_size);
        if (going_on && streamed) {
            record_read_descriptor(reader, facts);
        }
    }
    // A descriptor that never came leaves only the header's sizes, and 0
    // there means they were not known when the header was written.
    facts.compressed_known = !streamed || facts.descriptor_read || facts.compressed_size != 0;
    facts.uncompressed_known = !streamed || facts.descriptor_read || facts.uncompressed_size != 0;
    facts.end_offset = reader_offset(reader);
    return going_on;
}

static void stop(WalkProgress& progress, WalkEnd end)
{
    progress.result.end = end;
    progress.stopped = true;
}

WalkProgress walk_start()
{
    return WalkProgress{WalkResult{0, WalkEnd::cut_off, false, 0, 0}, true, false, false};
}

// After a record that is no local header, or one that recovery finds
// implausible: the message, or the search on. False when the walk ends.
static bool pass_bad_record(Reader& reader, const WalkOptions& options, std::string_view path,
                            std::uint32_t signature, WalkProgress& progress)
{
    if (!options.recover) {
        if (options.directory != nullptr &&
            central_walk_prefix(reader, *options.directory, path, progress.result)) {
            return true;
        }
        message_about(path, "invalid signature!");
        if (options.directory != nullptr && !options.read_directory) {
            central_walk_explain(reader, *options.directory, path, progress.result);
        }
        stop(progress, WalkEnd::invalid_signature);
        return false;
    }
    const std::uint64_t bad_offset = reader_offset(reader);
    reader_consume(reader, signature == signature_local_header ? 1 : 0);
    const bool before_first_header = progress.result.entries == 0 && !progress.result.damaged;
    if (!recover_search(reader, path, bad_offset, before_first_header, progress.result)) {
        progress.stopped = true;
        return false;
    }
    if (get_u32(reader_here(reader)) != signature_local_header) {
        stop(progress, WalkEnd::closed);
        return false;
    }
    return true;
}

bool walk_next(Reader& reader, const WalkOptions& options, std::string_view path,
               WalkProgress& progress, EntryFacts& facts)
{
    while (!progress.stopped) {
        const std::uint32_t available = reader_fill(reader, local_header_bytes);
        const WalkEnd short_end =
            progress.whole_record_seen ? WalkEnd::cut_off : WalkEnd::not_archive;
        if (available < 4) {
            stop(progress, short_end);
            break;
        }
        const std::uint32_t signature = get_u32(reader_here(reader));
        if (progress.first_record &&
            (signature == signature_descriptor || signature == signature_split_once)) {
            progress.first_record = false;
            reader_consume(reader, 4);
            continue;
        }
        progress.first_record = false;
        if (record_is_closing(signature)) {
            stop(progress, WalkEnd::closed);
            break;
        }
        bool plausible = signature == signature_local_header;
        if (plausible && available == local_header_bytes && options.recover) {
            plausible = recover_header_plausible(reader, local_header_from(reader_here(reader)));
        }
        if (!plausible) {
            if (!pass_bad_record(reader, options, path, signature, progress)) {
                break;
            }
            continue;
        }
        if (available < local_header_bytes) {
            stop(progress, short_end);
            break;
        }
        progress.whole_record_seen = true;
        const bool going_on = read_entry(reader, local_header_from(reader_here(reader)), facts);
        ++progress.result.entries;
        if (!going_on) {
            stop(progress, WalkEnd::cut_off);
        }
        return true;
    }
    return false;
}

void walk_finish(Reader& reader, const WalkOptions& options, std::string_view path,
                 WalkProgress& progress)
{
    progress.result.end_offset = reader_offset(reader);
    if (options.directory != nullptr && options.read_directory && reader.source.stream &&
        progress.result.end == WalkEnd::closed) {
        central_read_forward(reader, *options.directory);
    }
    if (progress.result.end == WalkEnd::cut_off) {
        message_about(path, "cut off before its central directory");
    } else if (progress.result.end == WalkEnd::not_archive) {
        message_about(path, "not a ZIP archive");
    }
}

WalkResult walk_handle(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       FileHandle handle, ArchiveSource source, std::string_view shown_path)
{
    reader_begin(reader, handle, source, &sink);
    if (options.directory != nullptr) {
        central_reset(*options.directory);
        // The check reads the records of a regular file as the walk goes.
        if (options.read_directory && source == ArchiveSource::regular_file) {
            central_locate_file(reader.source, *options.directory);
            reader_source_seek(reader.source, reader.base);
        }
    }
    return std::visit([&](auto& form) { return walk_into(reader, form, options, shown_path); },
                      sink.form);
}

WalkResult walk_archive(Reader& reader, OutputSink& sink, const WalkOptions& options,
                        const char* path)
{
    FileHandle handle = 0;
    ArchiveSource source = ArchiveSource::regular_file;
    if (file_open_archive(&handle, path, false, &source, nullptr) != 1) {
        return WalkResult{0, WalkEnd::not_opened, false, 0, 0};
    }
    WalkResult result = walk_handle(reader, sink, options, handle, source, path);
    file_close(handle);
    return result;
}

bool walk_listed_whole(const WalkResult& result)
{
    return result.end == WalkEnd::closed && !result.damaged;
}
