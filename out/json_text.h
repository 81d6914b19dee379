// JSON text: the writer of a JSON line into plain output's buffer, and the
// inside of JSON strings: names and paths as their decoded characters, what
// the other forms would not show as itself escaped. No state; the JSON form
// and the check's report write through it.
#pragma once

#include "names/decoded_name.h"
#include "out/digits.h"
#include "out/plain_output.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// A run of bytes being written into plain output's buffer: room is asked for
// as the line grows, so that no name is too long for it. The puts below
// write into room asked for before them.
struct JsonWriter {
    char* start;
    char* at;
    char* end;
};

// What a line asks for at a time; far below plain output's buffer, so that
// asking does not flush it early.
constexpr std::size_t json_writer_block = 16 * 1024;
// The most a byte of a name takes: a \u escape of a character of one byte (a
// surrogate pair takes 12 for the 4 bytes of its character).
constexpr std::size_t json_escape_most = 6;
// The most the fields after the name take, and the archive record without
// its path.
constexpr std::size_t json_fields_most = 512;

inline void json_writer_open(JsonWriter& writer, std::size_t room)
{
    writer.start = writer.at = plain_output_reserve(room);
    writer.end = writer.start + room;
}

inline void json_writer_close(JsonWriter& writer)
{
    plain_output_commit(static_cast<std::size_t>(writer.at - writer.start));
}

inline void json_writer_need(JsonWriter& writer, std::size_t count)
{
    if (static_cast<std::size_t>(writer.end - writer.at) < count) {
        json_writer_close(writer);
        json_writer_open(writer, count > json_writer_block ? count : json_writer_block);
    }
}

// Text whose length is known when compiled: no strlen on every line.
template <std::size_t N> inline void json_put(JsonWriter& writer, const char (&text)[N])
{
    std::memcpy(writer.at, text, N - 1);
    writer.at += N - 1;
}

inline void json_put_text(JsonWriter& writer, std::string_view text)
{
    std::memcpy(writer.at, text.data(), text.size());
    writer.at += text.size();
}

inline void json_put_number(JsonWriter& writer, std::uint64_t value)
{
    writer.at += digits_write(writer.at, value);
}

template <std::size_t N>
inline void json_put_bool(JsonWriter& writer, const char (&key)[N], bool value)
{
    json_put(writer, key);
    if (value) {
        json_put(writer, "true");
    } else {
        json_put(writer, "false");
    }
}

// The characters of `name` as the inside of a JSON string; whether a stray
// byte was among them. Runs of bytes that stand for themselves, nearly every
// name whole, are copied eight at a time. A character that names.h would not
// show as itself is escaped, so that nothing hidden reaches a terminal and
// the string still reads back whole.
bool json_put_characters(JsonWriter& writer, const DecodedName& name);

// Whether a name of printable ASCII (names.h) stands for itself in a JSON
// string: it holds no '"' and no '\\'.
bool json_printable_stands_for_itself(std::span<const std::uint8_t> name);

// Bytes as lower-case hexadecimal digits.
void json_put_hex(JsonWriter& writer, std::span<const std::uint8_t> bytes);

// `bytes` read as UTF-8 (stray bytes as U+FFFD) as a JSON string with its
// quotes: how paths are written.
std::string json_string_of_path(std::string_view bytes);

// A name as a JSON string with its quotes, decoded as entry names are.
std::string json_string_of_name(const DecodedName& name);
