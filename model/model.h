// Model: the entries the window keeps, as fields, numbered from 1 in the
// order the walk handed them on. Records never move once kept, nor do their
// names, in an arena of blocks; the order and the filter of a window are its
// positions' entry numbers (screen/list_search.h), never a copy. The window
// sinks append and the window session empties it; the windows read it. One
// model for the run.
#pragma once

#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Names and paths are kept whole while the arena holds less than this; past
// it, one longer than model_cut_bytes keeps that much (as a line of the
// window once held it), so that hostile names cannot take the memory.
constexpr std::size_t model_whole_bytes = 64 * 1024 * 1024;
constexpr std::size_t model_cut_bytes = 255;

// Bits of ModelEntry::marks: whether a fact is known, and how the name reads.
constexpr unsigned model_uncompressed_known_bit = 0;
constexpr unsigned model_compressed_known_bit = 1;
constexpr unsigned model_crc_known_bit = 2;
constexpr unsigned model_descriptor_read_bit = 3;
constexpr unsigned model_zip64_bit = 4;
constexpr unsigned model_mode_known_bit = 5;
constexpr unsigned model_name_replaced_bit = 6; // a charset's bytes became U+FFFD
constexpr unsigned model_name_printable_bit = 7;
constexpr unsigned model_fields_whole_bit = 8;
constexpr unsigned model_name_cut_bit = 9; // past model_whole_bytes: its first bytes only
// Where each size came from (SizeSource), two bits each.
constexpr unsigned model_uncompressed_from_shift = 10;
constexpr unsigned model_compressed_from_shift = 12;

constexpr std::uint16_t model_uncompressed_known = 1 << model_uncompressed_known_bit;
constexpr std::uint16_t model_compressed_known = 1 << model_compressed_known_bit;
constexpr std::uint16_t model_crc_known = 1 << model_crc_known_bit;
constexpr std::uint16_t model_descriptor_read = 1 << model_descriptor_read_bit;
constexpr std::uint16_t model_zip64 = 1 << model_zip64_bit;
constexpr std::uint16_t model_mode_known = 1 << model_mode_known_bit;
constexpr std::uint16_t model_name_replaced = 1 << model_name_replaced_bit;
constexpr std::uint16_t model_name_printable = 1 << model_name_printable_bit;
constexpr std::uint16_t model_fields_whole = 1 << model_fields_whole_bit;
constexpr std::uint16_t model_name_cut = 1 << model_name_cut_bit;

// One entry in 64 bytes. The name is the entry's own, as the walk showed it
// (EntryFacts::name); a nested entry's whole path is its containers' path
// (kept once for all the entries of one nested archive) followed by it.
struct ModelEntry {
    std::uint64_t uncompressed_size;
    std::uint64_t compressed_size;
    std::uint64_t header_offset; // of the local header, in the file or its container's data
    std::uint64_t data_offset;
    std::uint32_t crc32;       // the descriptor's when one was read, else the header's
    std::uint32_t name_place;  // in the arena
    std::uint32_t name_length; // bytes kept
    std::uint32_t nesting;     // 0 at the top level, else its containers' path from 1
    std::uint16_t method;
    std::uint16_t flags;
    std::uint16_t mod_time; // DOS packed
    std::uint16_t mod_date;
    std::uint16_t mode; // when model_mode_known
    std::uint16_t marks;
    NameSource name_source;
    std::uint8_t depth;   // 0 at the top level
    std::uint8_t verdict; // 0 until a test of the data (-t) gives one
};
static_assert(sizeof(ModelEntry) == 64);

// An entry's name: its bytes in the arena, and whether they are UTF-8 (else
// code page 437).
struct ModelName {
    std::span<const std::uint8_t> bytes;
    bool utf8;
    bool cut; // its first bytes only
};

// Empties the model and frees what it held: no earlier number, name or view
// holds after it.
void model_reset();

// Keeps `facts` (and copies of its name and its containers' path) as entry
// model_count() + 1; returns that number. No memory for its record: run-time
// error 273; none for its name: the name is kept empty, and cut.
std::uint32_t model_append(const EntryFacts& facts);

std::uint32_t model_count();

// Entry `number` (1 to model_count()).
const ModelEntry& model_entry(std::uint32_t number);

ModelName model_name(std::uint32_t number);

// The path of the archives that hold entry `number` (-R), each followed by
// "!/", UTF-8 as the forms show it; empty at the top level.
std::string_view model_containers(std::uint32_t number);

// Entry `number` as the walk's facts, for the forms' own formatters: every
// field the model keeps, its name and its nesting (depth, shown path) in the
// model, so that they hold until the reset. It has no header name field,
// extra field, version needed, end offset nor the containers' decoded and
// stored names; its CRC-32 is the model's in both of the facts' fields.
EntryFacts model_facts(std::uint32_t number);

// Bytes the model has taken from the allocator: its records, its arena and
// its containers' paths.
std::size_t model_bytes();
