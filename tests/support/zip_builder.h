// ZIP archives built byte by byte for the unit tests of the central
// directory and the check: each entry's local header and central record from
// facts of their own, so that a test can make them disagree, and the layout
// around them (bytes in front, offsets that count them or not, the Zip64 end
// records, a comment, bytes after the end). Inline, no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zip_builder
{

using Bytes = std::string;

inline void put16(Bytes& bytes, std::uint64_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(Bytes& bytes, std::uint64_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, (value >> 16) & 0xFFFF);
}

inline void put64(Bytes& bytes, std::uint64_t value)
{
    put32(bytes, value & 0xFFFFFFFF);
    put32(bytes, value >> 32);
}

constexpr std::uint16_t dos_date(int year, int month, int day)
{
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

constexpr std::uint16_t dos_time(int hour, int minute, int second)
{
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// What one header of an entry says.
struct RecordFacts {
    Bytes name;
    std::uint16_t version = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = dos_time(10, 30, 44);
    std::uint16_t date = dos_date(2021, 6, 15);
    std::uint32_t crc = 0x12345678;
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    Bytes extra;
};

struct Entry {
    RecordFacts local;
    RecordFacts central;
    Bytes data;                            // what follows the local header
    std::uint32_t attributes = 0;          // external attributes
    Bytes comment;                         // the entry's comment
    std::int64_t offset_shift = 0;         // added to the central record's offset
    bool central_record = true;            // false: the directory leaves it out
    bool local_header = true;              // false: only the central record
    std::uint64_t offset_override = ~0ull; // the central record's offset, when given
};

// A stored entry whose two headers agree.
inline Entry stored(const Bytes& name, const Bytes& data)
{
    Entry entry;
    entry.local.name = name;
    entry.local.compressed = entry.local.uncompressed = static_cast<std::uint32_t>(data.size());
    entry.central = entry.local;
    entry.data = data;
    return entry;
}

struct Layout {
    Bytes prefix;                      // in front of the first header
    bool offsets_count_prefix = false; // as zip -A leaves them
    bool zip64 = false;                // a Zip64 end record and its locator
    Bytes comment;
    Bytes after; // after the end record and its comment
    // The end record's fields, when given, instead of the true ones.
    std::int64_t count_shift = 0;
    std::int64_t size_shift = 0;
    std::int64_t offset_shift = 0;
    std::int64_t zip64_count_shift = 0;
    std::int64_t locator_shift = 0;
};

struct Built {
    Bytes bytes;
    std::vector<std::uint64_t> local_offsets; // in the file, prefix included
    std::uint64_t directory_offset = 0;       // in the file
    std::uint64_t end_offset = 0;
};

inline Bytes local_header(const RecordFacts& facts)
{
    Bytes bytes;
    put32(bytes, 0x04034B50);
    put16(bytes, facts.version);
    put16(bytes, facts.flags);
    put16(bytes, facts.method);
    put16(bytes, facts.time);
    put16(bytes, facts.date);
    put32(bytes, facts.crc);
    put32(bytes, facts.compressed);
    put32(bytes, facts.uncompressed);
    put16(bytes, facts.name.size());
    put16(bytes, facts.extra.size());
    return bytes + facts.name + facts.extra;
}

inline Bytes central_header(const RecordFacts& facts, std::uint32_t attributes,
                            const Bytes& comment, std::uint64_t offset)
{
    Bytes bytes;
    put32(bytes, 0x02014B50);
    put16(bytes, 3 << 8 | 20);
    put16(bytes, facts.version);
    put16(bytes, facts.flags);
    put16(bytes, facts.method);
    put16(bytes, facts.time);
    put16(bytes, facts.date);
    put32(bytes, facts.crc);
    put32(bytes, facts.compressed);
    put32(bytes, facts.uncompressed);
    put16(bytes, facts.name.size());
    put16(bytes, facts.extra.size());
    put16(bytes, comment.size());
    put16(bytes, 0);
    put16(bytes, 0);
    put32(bytes, attributes);
    put32(bytes, offset);
    return bytes + facts.name + facts.extra + comment;
}

// A Zip64 extra record holding the given 64-bit values in order.
inline Bytes zip64_extra(std::initializer_list<std::uint64_t> values)
{
    Bytes bytes;
    put16(bytes, 0x0001);
    put16(bytes, values.size() * 8);
    for (std::uint64_t value : values) {
        put64(bytes, value);
    }
    return bytes;
}

// A Unicode path extra record (id 0x7075, version 1) giving `text` for the
// name field `field_name`, with that field's CRC-32.
inline Bytes unicode_path_extra(const Bytes& field_name, const Bytes& text)
{
    Bytes extra;
    put16(extra, 0x7075);
    put16(extra, 5 + text.size());
    extra += '\x01';
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : field_name) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    put32(extra, ~crc);
    return extra + text;
}

inline Built build(const std::vector<Entry>& entries, const Layout& layout = {})
{
    Built built;
    built.bytes = layout.prefix;
    const std::uint64_t base = layout.offsets_count_prefix ? 0 : layout.prefix.size();
    for (const Entry& entry : entries) {
        built.local_offsets.push_back(built.bytes.size());
        if (entry.local_header) {
            built.bytes += local_header(entry.local) + entry.data;
        }
    }
    built.directory_offset = built.bytes.size();
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!entry.central_record) {
            continue;
        }
        std::uint64_t offset = entry.offset_override != ~0ull
                                   ? entry.offset_override
                                   : built.local_offsets[i] - base + entry.offset_shift;
        built.bytes += central_header(entry.central, entry.attributes, entry.comment, offset);
        ++count;
    }
    const std::uint64_t size = built.bytes.size() - built.directory_offset;
    const std::uint64_t start = built.directory_offset - base;
    if (layout.zip64) {
        const std::uint64_t zip64_at = built.bytes.size();
        put32(built.bytes, 0x06064B50);
        put64(built.bytes, 44);
        put16(built.bytes, 45);
        put16(built.bytes, 45);
        put32(built.bytes, 0);
        put32(built.bytes, 0);
        put64(built.bytes, count + layout.zip64_count_shift);
        put64(built.bytes, count + layout.zip64_count_shift);
        put64(built.bytes, size);
        put64(built.bytes, start);
        put32(built.bytes, 0x07064B50);
        put32(built.bytes, 0);
        put64(built.bytes, zip64_at - base + layout.locator_shift);
        put32(built.bytes, 1);
    }
    built.end_offset = built.bytes.size();
    put32(built.bytes, 0x06054B50);
    put16(built.bytes, 0);
    put16(built.bytes, 0);
    const std::uint64_t shown_count = layout.zip64 ? 0xFFFF : count + layout.count_shift;
    put16(built.bytes, shown_count);
    put16(built.bytes, shown_count);
    put32(built.bytes, layout.zip64 ? 0xFFFFFFFF : size + layout.size_shift);
    put32(built.bytes, layout.zip64 ? 0xFFFFFFFF : start + layout.offset_shift);
    put16(built.bytes, layout.comment.size());
    built.bytes += layout.comment + layout.after;
    return built;
}

} // namespace zip_builder
