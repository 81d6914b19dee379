// Model: the entries the window keeps, as fields, numbered from 1 in the
// order the walk handed them on. What is kept never moves nor changes; the
// order and the filter of a window are its positions' entry numbers
// (screen/list_search.h), never a copy. The window sinks append and the
// window session empties it; the windows read it. One model for the run.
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

// One entry as the model gives it back. The name is the entry's own, as the
// walk showed it (EntryFacts::name); a nested entry's whole path is its
// containers' path (model_containers) followed by it.
struct ModelEntry {
    std::uint64_t uncompressed_size;
    std::uint64_t compressed_size;
    std::uint64_t header_offset; // of the local header, in the file or its container's data
    std::uint64_t data_offset;
    std::uint32_t crc32;   // the descriptor's when one was read, else the header's
    std::uint32_t nesting; // 0 at the top level, else its containers' path from 1
    std::uint16_t method;
    std::uint16_t flags;
    std::uint16_t mod_time; // DOS packed
    std::uint16_t mod_date;
    std::uint16_t mode; // when mode_known
    std::int64_t mtime; // an extra field's time, when mtime_source is not dos
    TimeSource mtime_source;
    NameSource name_source;
    std::uint8_t depth;   // 0 at the top level
    std::uint8_t verdict; // 0 until a test of the data (-t) gives one, at most 7
    bool uncompressed_known;
    bool compressed_known;
    bool crc_known;
    bool descriptor_read;
    bool zip64_record;
    bool mode_known;
    bool name_replaced; // a character set's bytes became U+FFFD
    bool name_printable;
    bool fields_whole;
};

// An entry's name: its bytes in the arena, and whether they are UTF-8 (else
// code page 437).
struct ModelName {
    std::span<const std::uint8_t> bytes;
    bool utf8;
    bool cut; // past model_whole_bytes, its first bytes only
};

// Empties the model and frees what it held: no earlier number, name or view
// holds after it.
void model_reset();

// Keeps `facts` (and copies of its name and its containers' path) as entry
// model_count() + 1; returns that number. No memory for its record: run-time
// error 273; none for its name: the name is kept empty, and cut.
std::uint32_t model_append(const EntryFacts& facts);

std::uint32_t model_count();

// Entry `number` (1 to model_count()), as all of the numbers below.
ModelEntry model_entry(std::uint32_t number);

ModelName model_name(std::uint32_t number);

// The path of the archives that hold entry `number` (-R), each followed by
// "!/", UTF-8 as the forms show it; empty at the top level.
std::string_view model_containers(std::uint32_t number);

// Entry `number` as the walk's facts, for the forms' own formatters: every
// field the model keeps, its name and its nesting (depth, shown path) in the
// model, so that they hold until the reset. It has no header name field,
// extra field, version needed, end offset, nor where its sizes came from,
// nor the containers' decoded and stored names; its CRC-32 is the model's in
// both of the facts' fields.
EntryFacts model_facts(std::uint32_t number);

// Bytes the model has taken from the allocator: its records, its arena and
// what it keeps beside them.
std::size_t model_bytes();
