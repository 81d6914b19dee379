#include "out/json_form.h"

#include "names/decoded_name.h"
#include "names/name_charset.h"
#include "names/names.h"
#include "out/archive_comment.h"
#include "out/digits.h"
#include "out/plain_output.h"
#include "zip/walk_end.h"

#include <array>
#include <cstring>

namespace
{

// A run of bytes being written into plain output's buffer: room is asked for
// as the line grows, so that no name is too long for it. The puts below
// write into room asked for before them.
struct JsonWriter {
    char* start;
    char* at;
    char* end;
};

} // namespace

// What a line asks for at a time; far below plain output's buffer, so that
// asking does not flush it early.
constexpr std::size_t writer_block = 16 * 1024;
// The most a byte of a name takes: a \u escape of a character of one byte (a
// surrogate pair takes 12 for the 4 bytes of its character).
constexpr std::size_t escape_most = 6;
// The most the fields after the name take, and the archive record without
// its path.
constexpr std::size_t fields_most = 512;
// The name is written in runs of this many bytes, each into room asked for
// first.
constexpr std::size_t name_run = 1024;

static void writer_open(JsonWriter& writer, std::size_t room)
{
    writer.start = writer.at = plain_output_reserve(room);
    writer.end = writer.start + room;
}

static void writer_close(JsonWriter& writer)
{
    plain_output_commit(static_cast<std::size_t>(writer.at - writer.start));
}

static void writer_need(JsonWriter& writer, std::size_t count)
{
    if (static_cast<std::size_t>(writer.end - writer.at) < count) {
        writer_close(writer);
        writer_open(writer, count > writer_block ? count : writer_block);
    }
}

// Text whose length is known when compiled: no strlen on every line.
template <std::size_t N> static void put(JsonWriter& writer, const char (&text)[N])
{
    std::memcpy(writer.at, text, N - 1);
    writer.at += N - 1;
}

static void put_text(JsonWriter& writer, std::string_view text)
{
    std::memcpy(writer.at, text.data(), text.size());
    writer.at += text.size();
}

static void put_number(JsonWriter& writer, std::uint64_t value)
{
    writer.at += digits_write(writer.at, value);
}

template <std::size_t N> static void put_bool(JsonWriter& writer, const char (&key)[N], bool value)
{
    put(writer, key);
    if (value) {
        put(writer, "true");
    } else {
        put(writer, "false");
    }
}

static std::size_t escape_unit(char* out, std::uint32_t unit)
{
    constexpr char hex[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'u';
    for (int i = 5; i >= 2; --i) {
        out[i] = hex[unit & 0xF];
        unit >>= 4;
    }
    return 6;
}

// A character as a JSON escape: its short form where JSON has one, else
// \uXXXX, a surrogate pair past U+FFFF.
static std::size_t escape(char* out, char32_t code_point)
{
    out[0] = '\\';
    switch (code_point) {
    case '"':
    case '\\':
        out[1] = static_cast<char>(code_point);
        return 2;
    case '\b':
        out[1] = 'b';
        return 2;
    case '\f':
        out[1] = 'f';
        return 2;
    case '\n':
        out[1] = 'n';
        return 2;
    case '\r':
        out[1] = 'r';
        return 2;
    case '\t':
        out[1] = 't';
        return 2;
    default:
        break;
    }
    if (code_point < 0x10000) {
        return escape_unit(out, code_point);
    }
    const std::uint32_t above = code_point - 0x10000;
    escape_unit(out, 0xD800 + (above >> 10));
    return 6 + escape_unit(out + 6, 0xDC00 + (above & 0x3FF));
}

// Whether any of the eight bytes of `word` stands for more than itself in a
// JSON string: below 0x20, 0x7F and above, '"' or '\\'. A borrow or carry
// between bytes marks a byte only when a byte below it is one of those, so
// a word without them is never taken for one with them.
static bool word_needs_care(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t no_quote = (quote - ones) & ~quote;
    const std::uint64_t no_backslash = (backslash - ones) & ~backslash;
    const std::uint64_t below_blank = word - ones * 0x20;
    const std::uint64_t from_delete = word + ones;
    return ((no_quote | no_backslash | below_blank | from_delete | word) & highs) != 0;
}

// The characters of `name` as the inside of a JSON string; whether a stray
// byte was among them. Runs of bytes that stand for themselves, nearly every
// name whole, are copied eight at a time. A character that names.h would not
// show as itself is escaped, so that nothing hidden reaches a terminal and
// the string still reads back whole.
static bool put_characters(JsonWriter& writer, const DecodedName& name)
{
    bool stray = false;
    NameRun shown_run = {0, false, false};
    std::size_t at = 0;
    std::size_t run_start = 0;
    std::size_t run_end = 0;
    while (at < name.bytes.size()) {
        if (at >= run_end) {
            // A character that starts in the run may end 3 bytes past it.
            run_start = at;
            run_end = at + name_run < name.bytes.size() ? at + name_run : name.bytes.size();
            writer_need(writer, escape_most * (run_end - at + 3));
        }
        while (at + 8 <= run_end) {
            std::uint64_t word;
            std::memcpy(&word, name.bytes.data() + at, sizeof word);
            if (word_needs_care(word)) {
                break;
            }
            std::memcpy(writer.at, &word, sizeof word);
            writer.at += sizeof word;
            at += sizeof word;
            shown_run = {0, true, false};
        }
        // The last few bytes of a run: the eight that end it, when they too
        // stand for themselves. Those of them before `at` were written as
        // themselves, into this run's room, so they are written over with
        // the same bytes.
        if (at < run_end && run_end - at < 8 && run_end - run_start >= 8) {
            std::uint64_t word;
            std::memcpy(&word, name.bytes.data() + run_end - 8, sizeof word);
            if (!word_needs_care(word)) {
                std::memcpy(writer.at + (run_end - at) - 8, &word, sizeof word);
                writer.at += run_end - at;
                at = run_end;
                shown_run = {0, true, false};
            }
        }
        if (at >= run_end) {
            continue;
        }
        const std::uint8_t byte = name.bytes[at];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            *writer.at++ = static_cast<char>(byte);
            ++at;
            shown_run = {0, true, false};
            continue;
        }
        const DecodedStep step = decoded_name_step(name, at);
        const char32_t code_point = step.code_point;
        stray = stray || step.invalid;
        at += step.length;
        const char32_t next = code_point == 0x200D && at < name.bytes.size()
                                  ? decoded_name_step(name, at).code_point
                                  : 0;
        const bool as_itself =
            name_shown_char(code_point, shown_run, next).how == NameShown::itself;
        if (!as_itself || code_point == '"' || code_point == '\\') {
            writer.at += escape(writer.at, code_point);
        } else {
            writer.at += utf8_encode(code_point, writer.at);
        }
    }
    return stray;
}

// Whether a name of printable ASCII (names.h) stands for itself in a JSON
// string: it holds no '"' and no '\\'.
static bool printable_stands_for_itself(std::span<const std::uint8_t> name)
{
    const std::uint8_t* at = name.data();
    const std::size_t count = name.size();
    if (count < 8) {
        for (std::size_t k = 0; k < count; ++k) {
            if (at[k] == '"' || at[k] == '\\') {
                return false;
            }
        }
        return true;
    }
    std::uint64_t word;
    std::memcpy(&word, at + count - 8, sizeof word);
    bool care = word_needs_care(word);
    for (std::size_t k = 0; k + 8 < count && !care; k += 8) {
        std::memcpy(&word, at + k, sizeof word);
        care = word_needs_care(word);
    }
    return !care;
}

static void put_hex(JsonWriter& writer, std::span<const std::uint8_t> bytes)
{
    constexpr char hex[] = "0123456789abcdef";
    writer_need(writer, 2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        *writer.at++ = hex[byte >> 4];
        *writer.at++ = hex[byte & 0xF];
    }
}

std::string json_string_of_name(const DecodedName& name)
{
    std::string text(escape_most * (name.bytes.size() + 3) + 2, '\0');
    JsonWriter writer{text.data(), text.data(), text.data() + text.size()};
    *writer.at++ = '"';
    // The room was made for the worst case: writer_need never asks for more.
    put_characters(writer, name);
    *writer.at++ = '"';
    text.resize(static_cast<std::size_t>(writer.at - writer.start));
    return text;
}

std::string json_string_of_path(std::string_view bytes)
{
    return json_string_of_name(
        decoded_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

void sink_archive_begins(JsonSink& sink, std::string_view path)
{
    sink.archive = json_string_of_path(path);
    sink.head = "{\"type\":\"entry\",\"archive\":" + sink.archive + ",\"name\":\"";
    sink.charset =
        name_charset_chosen().empty() ? std::string() : json_string_of_path(name_charset_chosen());
    sink.totals = ListedTotals{};
}

template <std::size_t N>
static void put_known(JsonWriter& writer, const char (&key)[N], std::uint64_t value, bool known)
{
    put(writer, key);
    if (known) {
        put_number(writer, value);
    } else {
        put(writer, "null");
    }
}

// The extra field's modification time in UTC and the field it came from.
static void put_mtime(JsonWriter& writer, const EntryFacts& facts)
{
    if (facts.mtime_source == TimeSource::dos) {
        return;
    }
    put(writer, ",\"mtime\":\"");
    writer.at += entry_stamp_write(writer.at, calendar_utc(facts.mtime), 'T', true);
    put(writer, "Z\",\"mtime_source\":\"");
    if (facts.mtime_source == TimeSource::extended) {
        put(writer, "extended\"");
    } else if (facts.mtime_source == TimeSource::unix_field) {
        put(writer, "unix\"");
    } else {
        put(writer, "ntfs\"");
    }
}

// Text of fixed blocks, blank past `length`: copied whole, a word at a time,
// into the room of a line (fields_most), then the line goes on after them.
struct FixedBlock {
    char text[80];
    std::uint8_t length;
};

constexpr void block_add(FixedBlock& block, std::string_view text)
{
    for (const char letter : text) {
        block.text[block.length++] = letter;
    }
}

static void put_block(JsonWriter& writer, const FixedBlock& block)
{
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
    writer_need(writer, fields_most);
    put_known(writer, ",\"size\":", facts.uncompressed_size, facts.uncompressed_known);
    put_known(writer, ",\"compressed\":", facts.compressed_size, facts.compressed_known);
    const MethodInfo* names = method_info(facts.method);
    if (names != nullptr) {
        put_block(writer, method_blocks[static_cast<std::size_t>(names - method_table)]);
    } else {
        put(writer, ",\"method\":");
        put_number(writer, facts.method);
        put(writer, ",\"method_name\":\"unknown\",\"crc32\":");
    }
    if (entry_crc_known(facts)) {
        *writer.at++ = '"';
        digits_hex8(writer.at, entry_crc(facts));
        writer.at += 8;
        *writer.at++ = '"';
    } else {
        put(writer, "null");
    }
    put(writer, ",\"modified\":\"");
    writer.at +=
        entry_stamp_write(writer.at, dos_time_decode(facts.mod_date, facts.mod_time), 'T', true);
    *writer.at++ = '"';
    put_mtime(writer, facts);
    const unsigned flags =
        unsigned{entry_encrypted(facts)} | unsigned{entry_has_descriptor(facts)} << 1 |
        unsigned{entry_utf8_marked(facts)} << 2 | unsigned{entry_zip64(facts)} << 3;
    put_block(writer, flag_blocks[flags]);
    put_number(writer, facts.header_offset);
    if (facts.from_central) {
        put(writer, ",\"source\":\"central\"");
    }
    if (facts.mode_known) {
        put(writer, ",\"mode\":\"");
        for (int shift = 9; shift >= 0; shift -= 3) {
            *writer.at++ = static_cast<char>('0' + ((facts.mode >> shift) & 7));
        }
        put(writer, "\"");
        if ((facts.mode & 0170000) == 0120000) {
            put(writer, ",\"symlink\":true");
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
        put(writer, ",\"container\":[],\"depth\":0}\n");
        return;
    }
    put(writer, ",\"container\":[");
    const std::span<const std::string> containers = nesting->containers;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        writer_need(writer, fields_most);
        if (i > 0) {
            put(writer, ",");
        }
        put(writer, "\"");
        put_characters(writer, decoded_text(containers[i]));
        writer_need(writer, fields_most);
        put(writer, "\"");
    }
    put(writer, "],\"depth\":");
    put_number(writer, nesting->depth);
    put(writer, "}\n");
}

void sink_entry(JsonSink& sink, const EntryFacts& facts)
{
    JsonWriter writer;
    writer_open(writer, writer_block);
    writer_need(writer, fields_most + sink.head.size());
    name_copy_printable(reinterpret_cast<const std::uint8_t*>(sink.head.data()), sink.head.size(),
                        writer.at);
    writer.at += sink.head.size();
    // A nested entry's name is its whole path, the containers' names first.
    const EntryNesting* nesting = facts.nesting;
    bool stray = false;
    if (nesting == nullptr && facts.name_printable && printable_stands_for_itself(facts.name)) {
        // Nearly every name: its bytes as they are.
        writer_need(writer, facts.name.size());
        name_copy_printable(facts.name.data(), facts.name.size(), writer.at);
        writer.at += facts.name.size();
    } else {
        if (nesting != nullptr) {
            put_characters(writer, decoded_text(nesting->decoded_prefix));
        }
        stray = put_characters(writer, entry_decoded_name(facts)) ||
                (nesting != nullptr && nesting->stray);
    }
    writer_need(writer, fields_most);
    put(writer, "\"");
    if (stray || facts.name_replaced) {
        put(writer, ",\"name_hex\":\"");
        if (nesting != nullptr) {
            put_hex(writer, {reinterpret_cast<const std::uint8_t*>(nesting->raw_prefix.data()),
                             nesting->raw_prefix.size()});
        }
        put_hex(writer, facts.header_name);
        writer_need(writer, fields_most);
        put(writer, "\"");
    }
    if (facts.name_source == NameSource::charset) {
        writer_need(writer, fields_most + sink.charset.size());
        put(writer, ",\"charset\":");
        put_text(writer, sink.charset);
    }
    put_details(writer, facts);
    put_nesting(writer, nesting);
    writer_close(writer);
    listed_totals_count(sink.totals, facts);
}

// How the walk of an archive ended, as the archive record says it.
static std::string_view json_end_name(WalkEnd end)
{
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
    put(writer, ",\"superseded\":[");
    for (std::size_t k = 0; k < superseded.size(); ++k) {
        writer_need(writer, fields_most);
        if (k > 0) {
            put(writer, ",");
        }
        put(writer, "{\"name\":\"");
        put_characters(writer, decoded_text(superseded[k].name));
        writer_need(writer, fields_most);
        put(writer, "\",\"offset\":");
        put_number(writer, superseded[k].offset);
        put(writer, "}");
    }
    put(writer, "]");
}

// The archive's comment, where the walk read one: its text, or its bytes in
// hex when it is no text.
static void put_comment(JsonWriter& writer, const WalkResult& result)
{
    std::span<const std::uint8_t> bytes;
    if (!walk_end_comment(result, &bytes) || bytes.empty()) {
        return;
    }
    const ArchiveComment comment = archive_comment_read(bytes);
    writer_need(writer, fields_most);
    if (archive_comment_is_text(comment)) {
        put(writer, ",\"comment\":\"");
        put_characters(writer, archive_comment_text(comment));
    } else {
        put(writer, ",\"comment_hex\":\"");
        put_hex(writer, bytes);
    }
    writer_need(writer, fields_most);
    put(writer, "\"");
}

void json_archive_record(std::string_view archive, const ListedTotals& totals,
                         const WalkResult& result, std::span<const JsonCount> more)
{
    JsonWriter writer;
    writer_open(writer, writer_block);
    writer_need(writer, fields_most + archive.size());
    put(writer, "{\"type\":\"archive\",\"archive\":");
    put_text(writer, archive);
    put(writer, ",\"entries\":");
    put_number(writer, totals.entries);
    put(writer, ",\"size\":");
    put_number(writer, totals.size);
    put(writer, ",\"compressed\":");
    put_number(writer, totals.compressed);
    put(writer, ",\"end\":\"");
    put_text(writer, json_end_name(result.end));
    put(writer, "\",\"skipped\":");
    put_number(writer, result.skipped);
    for (const JsonCount& count : more) {
        writer_need(writer, fields_most + count.key.size());
        put(writer, ",\"");
        put_text(writer, count.key);
        put(writer, "\":");
        put_number(writer, count.value);
    }
    if (result.ending != nullptr && !result.ending->superseded.empty()) {
        put_superseded(writer, result.ending->superseded);
    }
    put_comment(writer, result);
    writer_need(writer, fields_most);
    put(writer, "}\n");
    writer_close(writer);
}

void sink_archive_ends(JsonSink& sink, const WalkResult& result)
{
    json_archive_record(sink.archive, sink.totals, result);
}

bool sink_before_wait(JsonSink&)
{
    plain_output_flush();
    return true;
}
