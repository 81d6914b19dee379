/*
 * Writes one JSON line for an entry and one for an archive into plain output's buffer. When an
 * archive begins, the text its entries' lines share is built once; an entry's line then adds the
 * name, the fixed fields and the containers, and counts into the totals that the archive's own
 * line prints. The simple puts do not check for room, so a json_writer_need must cover each
 * stretch of them. Some constant blocks end with the key of the next field, so fields cannot be
 * reordered singly.
 */
#include "out/json_form.h"

#include "names/name_charset.h"
#include "names/names.h"
#include "out/archive_comment.h"
#include "out/digits.h"
#include "out/json_text.h"
#include "out/plain_output.h"
#include "zip/walk_end.h"

#include <array>
#include <cstring>

void sink_archive_begins(JsonSink& sink, std::string_view path)
{
    // The string has its own quotes, so it goes into lines as it is. `head` ends inside the name's
    // opening quote, which sink_entry closes.
    sink.archive = json_string_of_path(path);
    sink.head = "{\"type\":\"entry\",\"archive\":" + sink.archive + ",\"name\":\"";
    sink.charset =
        name_charset_chosen().empty() ? std::string() : json_string_of_path(name_charset_chosen());
    // Without this reset an archive's record would also count the entries of the archives before
    // it.
    sink.totals = ListedTotals{};
}

// An unknown value is written as null, so that a reader can tell it from a real 0; `value` is then
// ignored.
template <std::size_t N>
static void put_known(JsonWriter& writer, const char (&key)[N], std::uint64_t value, bool known)
{
    json_put(writer, key);
    if (known) {
        json_put_number(writer, value);
    } else {
        json_put(writer, "null");
    }
}

// The extra field's modification time in UTC and the field it came from.
static void put_mtime(JsonWriter& writer, const EntryFacts& facts)
{
    // The DOS time is already in "modified", so without an extra field's time both keys are left
    // out.
    if (facts.mtime_source == TimeSource::dos) {
        return;
    }
    json_put(writer, ",\"mtime\":\"");
    writer.at += entry_stamp_write(writer.at, calendar_utc(facts.mtime), 'T', true);
    json_put(writer, "Z\",\"mtime_source\":\"");
    if (facts.mtime_source == TimeSource::extended) {
        json_put(writer, "extended\"");
    } else if (facts.mtime_source == TimeSource::unix_field) {
        json_put(writer, "unix\"");
    } else {
        json_put(writer, "ntfs\"");
    }
}

// Text of fixed blocks, blank past `length`: copied whole, a word at a time,
// into the room of a line (json_fields_most), then the line goes on after them.
struct FixedBlock {
    // The longest flag block has all four values false: 44 characters of keys, 20 of "false" and
    // 10 for the offset key, 74 in all. A new key must still fit in 80.
    char text[80];
    std::uint8_t length;
};

constexpr void block_add(FixedBlock& block, std::string_view text)
{
    // The tables are built in constant evaluation, where a write past the end of `text` does not
    // compile.
    for (const char letter : text) {
        block.text[block.length++] = letter;
    }
}

static void put_block(JsonWriter& writer, const FixedBlock& block)
{
    // Copies all 80 bytes whatever the length, so that much room must be free even for a short
    // block; the next put writes over the padding.
    std::memcpy(writer.at, block.text, sizeof block.text);
    writer.at += block.length;
}

// The four flags and the key after them, a block for each of their values
// (bit 0 encrypted, 1 descriptor, 2 UTF-8, 3 Zip64).
constexpr auto flag_blocks = [] {
    std::array<FixedBlock, 16> blocks{};
    constexpr std::string_view keys[] = {
        ",\"encrypted\":", ",\"descriptor\":", ",\"utf8\":", ",\"zip64\":"};
    for (unsigned bits = 0; bits < blocks.size(); ++bits) {
        for (unsigned k = 0; k < std::size(keys); ++k) {
            block_add(blocks[bits], keys[k]);
            block_add(blocks[bits], (bits >> k & 1) != 0 ? "true" : "false");
        }
        block_add(blocks[bits], ",\"offset\":");
    }
    return blocks;
}();

// The method's number and name and the key after them, for each method of
// the table.
constexpr auto method_blocks = [] {
    std::array<FixedBlock, std::size(method_table)> blocks{};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const MethodInfo& info = method_table[k];
        block_add(blocks[k], ",\"method\":");
        char digits[5] = {};
        std::size_t count = 0;
        // Digits come out lowest first and are added in reverse below: 93 gives '3', '9', then
        // "93". The test of `count` makes method 0 write one digit, and 5 places hold the largest
        // 16-bit value.
        for (std::uint16_t value = info.method; count == 0 || value != 0; value /= 10) {
            digits[count++] = static_cast<char>('0' + value % 10);
        }
        while (count > 0) {
            blocks[k].text[blocks[k].length++] = digits[--count];
        }
        block_add(blocks[k], ",\"method_name\":\"");
        block_add(blocks[k], info.json.empty() ? "unknown" : info.json);
        block_add(blocks[k], "\",\"crc32\":");
    }
    return blocks;
}();

static void put_details(JsonWriter& writer, const EntryFacts& facts)
{
    // This one request covers the fields below, the full 80-byte copies of put_block, and what
    // put_nesting writes before its first container.
    json_writer_need(writer, json_fields_most);
    put_known(writer, ",\"size\":", facts.uncompressed_size, facts.uncompressed_known);
    put_known(writer, ",\"compressed\":", facts.compressed_size, facts.compressed_known);
    const MethodInfo* names = method_info(facts.method);
    if (names != nullptr) {
        // The pointer's distance from the start of method_table is the index in method_blocks,
        // since both have the same order. The block ends with the crc32 key, as the other branch
        // does.
        put_block(writer, method_blocks[static_cast<std::size_t>(names - method_table)]);
    } else {
        json_put(writer, ",\"method\":");
        json_put_number(writer, facts.method);
        json_put(writer, ",\"method_name\":\"unknown\",\"crc32\":");
    }
    // A known CRC is a string of eight hex digits, so its leading zeros stay; an unknown one is
    // null without quotes.
    if (entry_crc_known(facts)) {
        *writer.at++ = '"';
        digits_hex8(writer.at, entry_crc(facts));
        writer.at += 8;
        *writer.at++ = '"';
    } else {
        json_put(writer, "null");
    }
    json_put(writer, ",\"modified\":\"");
    writer.at +=
        entry_stamp_write(writer.at, dos_time_decode(facts.mod_date, facts.mod_time), 'T', true);
    *writer.at++ = '"';
    put_mtime(writer, facts);
    // The bit order must match `keys` in flag_blocks. An encrypted Zip64 entry gives 1 | 8 = 9,
    // and block 9 has "true" for those two and "false" for the others.
    const unsigned flags =
        unsigned{entry_encrypted(facts)} | unsigned{entry_has_descriptor(facts)} << 1 |
        unsigned{entry_utf8_marked(facts)} << 2 | unsigned{entry_zip64(facts)} << 3;
    put_block(writer, flag_blocks[flags]);
    json_put_number(writer, facts.header_offset);
    if (facts.from_central) {
        json_put(writer, ",\"source\":\"central\"");
    }
    if (facts.mode_known) {
        json_put(writer, ",\"mode\":\"");
        // Four octal digits, the low 12 bits: a mode of 0100755 is written as "0755". The file
        // type above them is dropped, and shows only as the symlink key below.
        for (int shift = 9; shift >= 0; shift -= 3) {
            *writer.at++ = static_cast<char>('0' + ((facts.mode >> shift) & 7));
        }
        json_put(writer, "\"");
        if ((facts.mode & 0170000) == 0120000) {
            json_put(writer, ",\"symlink\":true");
        }
    }
}

static DecodedName decoded_text(std::string_view text)
{
    return decoded_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The names of the entries that hold it, outside in, and how many they are:
// [] and 0 at the top level.
static void put_nesting(JsonWriter& writer, const EntryNesting* nesting)
{
    if (nesting == nullptr) {
        json_put(writer, ",\"container\":[],\"depth\":0}\n");
        return;
    }
    json_put(writer, ",\"container\":[");
    const std::span<const std::string> containers = nesting->containers;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        json_writer_need(writer, json_fields_most);
        if (i > 0) {
            json_put(writer, ",");
        }
        json_put(writer, "\"");
        json_put_characters(writer, decoded_text(containers[i]));
        // The name may have used up the room asked for before it, so the closing quote and what
        // follows need a new request.
        json_writer_need(writer, json_fields_most);
        json_put(writer, "\"");
    }
    json_put(writer, "],\"depth\":");
    json_put_number(writer, nesting->depth);
    json_put(writer, "}\n");
}

void sink_entry(JsonSink& sink, const EntryFacts& facts)
{
    JsonWriter writer;
    json_writer_open(writer, json_writer_block);
    json_writer_need(writer, json_fields_most + sink.head.size());
    name_copy_printable(reinterpret_cast<const std::uint8_t*>(sink.head.data()), sink.head.size(),
                        writer.at);
    writer.at += sink.head.size();
    // A nested entry's name is its whole path, the containers' names first.
    const EntryNesting* nesting = facts.nesting;
    bool stray = false;
    // name_printable has to be tested first: in names under 8 bytes
    // json_printable_stands_for_itself looks only for '"' and '\\', so a control byte would get
    // through unescaped.
    if (nesting == nullptr && facts.name_printable &&
        json_printable_stands_for_itself(facts.name)) {
        // Nearly every name: its bytes as they are.
        json_writer_need(writer, facts.name.size());
        name_copy_printable(facts.name.data(), facts.name.size(), writer.at);
        writer.at += facts.name.size();
    } else {
        if (nesting != nullptr) {
            json_put_characters(writer, decoded_text(nesting->decoded_prefix));
        }
        // json_put_characters must stay on the left of the ||, because it writes the name: behind
        // a true nesting->stray it would be skipped. The prefix's own result is dropped above, as
        // nesting->stray answers for the containers.
        stray = json_put_characters(writer, entry_decoded_name(facts)) ||
                (nesting != nullptr && nesting->stray);
    }
    json_writer_need(writer, json_fields_most);
    json_put(writer, "\"");
    if (stray || facts.name_replaced) {
        json_put(writer, ",\"name_hex\":\"");
        // The hex covers the same path as "name" does, so the containers' raw bytes go before the
        // entry's.
        if (nesting != nullptr) {
            json_put_hex(writer, {reinterpret_cast<const std::uint8_t*>(nesting->raw_prefix.data()),
                                  nesting->raw_prefix.size()});
        }
        json_put_hex(writer, facts.header_name);
        json_writer_need(writer, json_fields_most);
        json_put(writer, "\"");
    }
    if (facts.name_source == NameSource::charset) {
        json_writer_need(writer, json_fields_most + sink.charset.size());
        json_put(writer, ",\"charset\":");
        json_put_text(writer, sink.charset);
    }
    put_details(writer, facts);
    put_nesting(writer, nesting);
    json_writer_close(writer);
    listed_totals_count(sink.totals, facts);
}

// How the walk of an archive ended, as the archive record says it.
static std::string_view json_end_name(WalkEnd end)
{
    // With no default label a compiler can warn of a WalkEnd value that has no case here; such a
    // value would be written as "not_opened".
    switch (end) {
    case WalkEnd::closed:
        return "closed";
    case WalkEnd::cut_off:
        return "cut_off";
    case WalkEnd::not_archive:
        return "not_archive";
    case WalkEnd::invalid_signature:
        return "invalid_signature";
    case WalkEnd::stopped:
        return "stopped";
    case WalkEnd::cut_in_directory:
        return "cut_in_directory";
    case WalkEnd::not_opened:
        break;
    }
    return "not_opened";
}

// The entries listed that later copies of the same name replace, each with
// its local header's offset.
static void put_superseded(JsonWriter& writer, const std::vector<SupersededEntry>& superseded)
{
    json_put(writer, ",\"superseded\":[");
    for (std::size_t k = 0; k < superseded.size(); ++k) {
        // Asked for on each round, since the name before may have taken the room; it also covers
        // the "]" after the last one.
        json_writer_need(writer, json_fields_most);
        if (k > 0) {
            json_put(writer, ",");
        }
        json_put(writer, "{\"name\":\"");
        json_put_characters(writer, decoded_text(superseded[k].name));
        json_writer_need(writer, json_fields_most);
        json_put(writer, "\",\"offset\":");
        json_put_number(writer, superseded[k].offset);
        json_put(writer, "}");
    }
    json_put(writer, "]");
}

// The archive's comment, where the walk read one: its text, or its bytes in
// hex when it is no text.
static void put_comment(JsonWriter& writer, const WalkResult& result)
{
    std::span<const std::uint8_t> bytes;
    // An archive with no comment, or an empty one, gets neither key.
    if (!walk_end_comment(result, &bytes) || bytes.empty()) {
        return;
    }
    const ArchiveComment comment = archive_comment_read(bytes);
    json_writer_need(writer, json_fields_most);
    if (archive_comment_is_text(comment)) {
        json_put(writer, ",\"comment\":\"");
        json_put_characters(writer, archive_comment_text(comment));
    } else {
        json_put(writer, ",\"comment_hex\":\"");
        json_put_hex(writer, bytes);
    }
    json_writer_need(writer, json_fields_most);
    json_put(writer, "\"");
}

void json_archive_record(std::string_view archive, const ListedTotals& totals,
                         const WalkResult& result, std::span<const JsonCount> more)
{
    JsonWriter writer;
    json_writer_open(writer, json_writer_block);
    json_writer_need(writer, json_fields_most + archive.size());
    json_put(writer, "{\"type\":\"archive\",\"archive\":");
    // `archive` brings its own quotes and escapes, so it is copied as text; escaping it again
    // would spoil it.
    json_put_text(writer, archive);
    json_put(writer, ",\"entries\":");
    json_put_number(writer, totals.entries);
    json_put(writer, ",\"size\":");
    json_put_number(writer, totals.size);
    json_put(writer, ",\"compressed\":");
    json_put_number(writer, totals.compressed);
    json_put(writer, ",\"end\":\"");
    json_put_text(writer, json_end_name(result.end));
    json_put(writer, "\",\"skipped\":");
    json_put_number(writer, result.skipped);
    // The keys are copied unescaped and their number is not bounded here, so room is asked for
    // with each one.
    for (const JsonCount& count : more) {
        json_writer_need(writer, json_fields_most + count.key.size());
        json_put(writer, ",\"");
        json_put_text(writer, count.key);
        json_put(writer, "\":");
        json_put_number(writer, count.value);
    }
    // The key is left out when no entry was superseded, rather than written with an empty list.
    if (result.ending != nullptr && !result.ending->superseded.empty()) {
        put_superseded(writer, result.ending->superseded);
    }
    put_comment(writer, result);
    json_writer_need(writer, json_fields_most);
    json_put(writer, "}\n");
    json_writer_close(writer);
}

void sink_archive_ends(JsonSink& sink, const WalkResult& result)
{
    json_archive_record(sink.archive, sink.totals, result);
}

bool sink_before_wait(JsonSink&)
{
    // Each record is committed whole before its function returns, so the flush puts out complete
    // lines, and a reader has the entries listed so far while the walk waits.
    plain_output_flush();
    return true;
}
