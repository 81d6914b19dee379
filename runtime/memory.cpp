#include "runtime/memory.h"

#include "runtime/exit.h"

#include <cstdint>
#include <cstring>

// Every block starts with one header unit. Blocks lie back to back from the
// arena's start, so the next block's header is `units` units further on; the
// header keeps the offset of the block before it for merging on release.
struct BlockHeader {
    std::uint32_t units; // the whole block, header included
    std::uint32_t prev;  // byte offset of the previous block's header, all ones for none
    std::uint16_t state;
    std::uint16_t check; // the low 16 bits of the header's own offset, inverted
    std::uint32_t magic;
};
static_assert(sizeof(BlockHeader) == memory_unit_bytes);

constexpr std::uint32_t block_magic = 0x4B4C4F42;
constexpr std::uint32_t no_offset = memory_no_offset;
constexpr std::uint16_t block_free = 0x0F0F;
constexpr std::uint16_t block_in_use = 0xA5A5;

struct MemoryArena {
    alignas(16) std::uint8_t bytes[memory_program_units * memory_unit_bytes];
    std::uint32_t units;   // size of the arena in use, at most memory_program_units
    std::uint32_t reserve; // handle of the reserve, never given back
    std::uint32_t generation;
};

static MemoryArena memory;

static BlockHeader* header_at(std::uint32_t offset)
{
    return reinterpret_cast<BlockHeader*>(memory.bytes + offset);
}

static std::uint32_t arena_end()
{
    return memory.units * memory_unit_bytes;
}

static void write_header(std::uint32_t offset, std::uint32_t units, std::uint32_t prev,
                         std::uint16_t state)
{
    BlockHeader* header = header_at(offset);
    header->units = units;
    header->prev = prev;
    header->state = state;
    header->check = static_cast<std::uint16_t>(~offset);
    header->magic = block_magic;
}

// The header at `offset`, checked against the chain walked so far: a header
// that does not hold together, overruns the arena, does not point back at
// `prev`, or is a second free block in a row means the chain is damaged.
static const BlockHeader* checked_header(std::uint32_t offset, std::uint32_t prev,
                                         std::uint16_t prev_state)
{
    const BlockHeader* header = header_at(offset);
    bool sound =
        header->magic == block_magic && header->check == static_cast<std::uint16_t>(~offset) &&
        header->prev == prev && (header->state == block_free || header->state == block_in_use) &&
        header->units >= 1 && header->units <= (arena_end() - offset) / memory_unit_bytes &&
        !(header->state == block_free && prev_state == block_free);
    if (!sound) {
        runtime_error(error_chain_damaged);
    }
    return header;
}

// A walk along the chain from the arena's start that checks every header
// against the block before it.
struct ChainWalk {
    std::uint32_t offset; // the current block's header
    std::uint32_t prev;
    std::uint16_t prev_state;
};

static ChainWalk chain_begin()
{
    return ChainWalk{0, no_offset, 0};
}

// The current block's checked header; nullptr past the last block.
static const BlockHeader* chain_header(const ChainWalk& walk)
{
    if (walk.offset >= arena_end()) {
        return nullptr;
    }
    return checked_header(walk.offset, walk.prev, walk.prev_state);
}

static void chain_step(ChainWalk& walk, const BlockHeader* header)
{
    walk.prev = walk.offset;
    walk.prev_state = header->state;
    walk.offset += header->units * memory_unit_bytes;
}

void setup_memory(std::uint32_t arena_units)
{
    memory.units = arena_units < memory_program_units ? arena_units : memory_program_units;
    memory.reserve = no_offset;
    ++memory.generation;
    if (memory.units > 0) {
        write_header(0, memory.units, no_offset, block_free);
    }
    memory.reserve = obtain_block(memory_reserve_units).handle;
}

std::uint32_t memory_generation()
{
    return memory.generation;
}

MemoryBlock obtain_block(std::uint16_t units)
{
    std::uint32_t needed = std::uint32_t{units} + 1;
    std::uint32_t best = no_offset;
    std::uint32_t best_surplus = 0;

    for (ChainWalk walk = chain_begin(); const BlockHeader* header = chain_header(walk);
         chain_step(walk, header)) {
        if (header->state == block_free && header->units >= needed) {
            std::uint32_t surplus = header->units - needed;
            if (best == no_offset || surplus < best_surplus) {
                best = walk.offset;
                best_surplus = surplus;
            }
        }
    }
    if (best == no_offset) {
        runtime_error(error_no_memory);
    }

    BlockHeader* chosen = header_at(best);
    if (best_surplus > 0) {
        std::uint32_t rest = best + needed * memory_unit_bytes;
        std::uint32_t after = best + chosen->units * memory_unit_bytes;
        write_header(rest, best_surplus, best, block_free);
        if (after < arena_end()) {
            header_at(after)->prev = rest;
        }
        chosen->units = needed;
    }
    chosen->state = block_in_use;

    std::uint32_t handle = best + memory_unit_bytes;
    return MemoryBlock{memory.bytes + handle, handle};
}

void release_block(std::uint32_t handle)
{
    if (handle == memory.reserve) {
        return;
    }
    // The handle must name a block in use found on the chain itself, so that
    // no address inside a block can pass for a header.
    std::uint32_t target = no_offset;
    for (ChainWalk walk = chain_begin(); const BlockHeader* header = chain_header(walk);
         chain_step(walk, header)) {
        if (walk.offset + memory_unit_bytes == handle && header->state == block_in_use) {
            target = walk.offset;
            break;
        }
    }
    if (target == no_offset) {
        runtime_error(error_not_a_block);
    }

    BlockHeader* block = header_at(target);
    block->state = block_free;
    std::uint32_t after = target + block->units * memory_unit_bytes;
    if (after < arena_end()) {
        const BlockHeader* next = checked_header(after, target, block_in_use);
        if (next->state == block_free) {
            block->units += next->units;
            std::memset(header_at(after), 0, sizeof(BlockHeader));
            after = target + block->units * memory_unit_bytes;
        }
    }
    if (block->prev != no_offset && header_at(block->prev)->state == block_free) {
        std::uint32_t front = block->prev;
        header_at(front)->units += block->units;
        std::memset(block, 0, sizeof(BlockHeader));
        target = front;
    }
    if (after < arena_end()) {
        header_at(after)->prev = target;
    }
}

std::uint32_t obtainable_units()
{
    std::uint32_t last = no_offset;
    for (ChainWalk walk = chain_begin(); const BlockHeader* header = chain_header(walk);
         chain_step(walk, header)) {
        last = walk.offset;
    }
    if (last == no_offset || header_at(last)->state != block_free) {
        return 0;
    }
    return header_at(last)->units - 1;
}

std::uint32_t memory_offset_of(const void* address)
{
    auto at = reinterpret_cast<std::uintptr_t>(address);
    auto start = reinterpret_cast<std::uintptr_t>(memory.bytes);
    if (at < start || at - start > sizeof(memory.bytes)) {
        return no_offset;
    }
    return static_cast<std::uint32_t>(at - start);
}

std::uint8_t* memory_address_of(std::uint32_t offset)
{
    if (offset > sizeof(memory.bytes)) {
        return nullptr;
    }
    return memory.bytes + offset;
}
