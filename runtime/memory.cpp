#include "runtime/memory.h"

#include "platform/os.h"
#include "runtime/exit.h"

#include <algorithm>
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

// The free blocks, ordered by (units, offset): the first at or after
// (n + 1, 0) is the smallest fitting block, the one nearest the start among
// equals, which is the choice a walk along the chain makes. A treap whose
// priorities are a hash of the offset; its nodes live outside the arena, so
// that a block written past its end cannot break the index, only the headers
// the index leads to, which are checked.
struct FreeNode {
    std::uint32_t units;
    std::uint32_t offset; // of the block's header
    std::uint32_t left;   // node numbers, 0 for none; `left` also chains unused nodes
    std::uint32_t right;
};

// Free blocks are never adjacent, so an arena holds at most one in two units.
constexpr std::uint32_t free_node_limit = memory_program_units / 2 + 1;

struct FreeIndex {
    FreeNode nodes[free_node_limit + 1]; // node 0 stands for none
    std::uint32_t root;
    std::uint32_t count;    // free blocks indexed
    std::uint32_t recycled; // chain of nodes given back, through `left`
    std::uint32_t fresh;    // nodes above this one were never used
};

struct MemoryArena {
    alignas(16) std::uint8_t bytes[memory_program_units * memory_unit_bytes];
    std::uint32_t units;   // size of the arena in use, at most memory_program_units
    std::uint32_t reserve; // handle of the reserve, never given back
    std::uint32_t generation;
    std::uint32_t last;     // header offset of the arena's last block
    std::uint32_t prepared; // bytes from the start whose pages were asked for at once
    FreeIndex free;
};

// A list that grows past the first bytes of the arena takes its pages from
// the system a stretch at a time, in one call each, not one fault a page;
// a run that lists to plain output never reaches that far.
constexpr std::uint32_t prepared_first = 128 * 1024;
constexpr std::uint32_t prepared_stretch = 256 * 1024;

static MemoryArena memory;

static BlockHeader* header_at(std::uint32_t offset)
{
    return reinterpret_cast<BlockHeader*>(memory.bytes + offset);
}

static std::uint32_t arena_end()
{
    return memory.units * memory_unit_bytes;
}

static std::uint32_t end_of(std::uint32_t offset, const BlockHeader* header)
{
    return offset + header->units * memory_unit_bytes;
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

// ---------------------------------------------------------------- the index

static std::uint64_t free_key(std::uint32_t units, std::uint32_t offset)
{
    return std::uint64_t{units} << 32 | offset;
}

static std::uint64_t node_key(const FreeNode& node)
{
    return free_key(node.units, node.offset);
}

static std::uint32_t node_priority(std::uint32_t node)
{
    std::uint32_t mixed = memory.free.nodes[node].offset * 0x9E3779B1u;
    return mixed ^ (mixed >> 15);
}

static void index_clear()
{
    memory.free.root = memory.free.count = memory.free.recycled = memory.free.fresh = 0;
}

// Splits the tree at `node` into the keys below `key` and the others.
static void index_split(std::uint32_t node, std::uint64_t key, std::uint32_t& below,
                        std::uint32_t& rest)
{
    if (node == 0) {
        below = rest = 0;
        return;
    }
    FreeNode& here = memory.free.nodes[node];
    if (node_key(here) < key) {
        index_split(here.right, key, here.right, rest);
        below = node;
    } else {
        index_split(here.left, key, below, here.left);
        rest = node;
    }
}

// Joins two trees whose keys are all of `low` below all of `high`.
static std::uint32_t index_join(std::uint32_t low, std::uint32_t high)
{
    if (low == 0 || high == 0) {
        return low == 0 ? high : low;
    }
    if (node_priority(low) > node_priority(high)) {
        memory.free.nodes[low].right = index_join(memory.free.nodes[low].right, high);
        return low;
    }
    memory.free.nodes[high].left = index_join(low, memory.free.nodes[high].left);
    return high;
}

static void index_insert(std::uint32_t offset, std::uint32_t units)
{
    FreeIndex& index = memory.free;
    std::uint32_t node = index.recycled;
    if (node != 0) {
        index.recycled = index.nodes[node].left;
    } else if (index.fresh < free_node_limit) {
        node = ++index.fresh;
    } else {
        // More free blocks than an arena can hold apart: headers were forged.
        runtime_error(error_chain_damaged);
    }
    index.nodes[node] = FreeNode{units, offset, 0, 0};
    std::uint32_t below = 0;
    std::uint32_t rest = 0;
    index_split(index.root, node_key(index.nodes[node]), below, rest);
    index.root = index_join(index_join(below, node), rest);
    ++index.count;
}

// Takes the block at `offset` of `units` units out of the index; a block the
// index does not hold means the chain and the index have parted.
static void index_remove(std::uint32_t offset, std::uint32_t units)
{
    FreeIndex& index = memory.free;
    const std::uint64_t key = free_key(units, offset);
    std::uint32_t below = 0;
    std::uint32_t rest = 0;
    std::uint32_t found = 0;
    std::uint32_t above = 0;
    index_split(index.root, key, below, rest);
    index_split(rest, key + 1, found, above);
    index.root = index_join(below, above);
    if (found == 0) {
        runtime_error(error_chain_damaged);
    }
    index.nodes[found].left = index.recycled;
    index.recycled = found;
    --index.count;
}

// The indexed free block with the smallest key at or above `key`, 0 for none.
static std::uint32_t index_lower_bound(std::uint64_t key)
{
    std::uint32_t best = 0;
    std::uint32_t node = memory.free.root;
    while (node != 0) {
        const FreeNode& here = memory.free.nodes[node];
        if (node_key(here) >= key) {
            best = node;
            node = here.left;
        } else {
            node = here.right;
        }
    }
    return best;
}

static bool index_holds(std::uint32_t offset, std::uint32_t units)
{
    const std::uint32_t node = index_lower_bound(free_key(units, offset));
    return node != 0 && memory.free.nodes[node].units == units &&
           memory.free.nodes[node].offset == offset;
}

// ------------------------------------------------------------ header checks

// Whether the header at `offset` holds together on its own: its marks, a
// state, and a size inside the arena.
static bool header_sound(std::uint32_t offset)
{
    if (offset >= arena_end() || offset % memory_unit_bytes != 0) {
        return false;
    }
    const BlockHeader* header = header_at(offset);
    return header->magic == block_magic && header->check == static_cast<std::uint16_t>(~offset) &&
           (header->state == block_free || header->state == block_in_use) && header->units >= 1 &&
           header->units <= (arena_end() - offset) / memory_unit_bytes;
}

// The header at `offset`, checked against the chain walked so far: a header
// that does not hold together, does not point back at `prev`, or is a second
// free block in a row means the chain is damaged.
static const BlockHeader* checked_header(std::uint32_t offset, std::uint32_t prev,
                                         std::uint16_t prev_state)
{
    const BlockHeader* header = header_at(offset);
    if (!header_sound(offset) || header->prev != prev ||
        (header->state == block_free && prev_state == block_free)) {
        runtime_error(error_chain_damaged);
    }
    return header;
}

// The header at `offset` and the headers of its neighbours, checked against
// each other: what an operation that does not walk the chain touches.
static BlockHeader* checked_block(std::uint32_t offset)
{
    if (!header_sound(offset)) {
        runtime_error(error_chain_damaged);
    }
    BlockHeader* header = header_at(offset);
    if (header->prev != no_offset) {
        const BlockHeader* before = header_at(header->prev);
        if (!header_sound(header->prev) || end_of(header->prev, before) != offset) {
            runtime_error(error_chain_damaged);
        }
        checked_header(offset, header->prev, before->state);
    } else if (offset != 0) {
        runtime_error(error_chain_damaged);
    }
    const std::uint32_t after = end_of(offset, header);
    if (after < arena_end()) {
        checked_header(after, offset, header->state);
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
    walk.offset = end_of(walk.offset, header);
}

// ------------------------------------------------------------ the operations

void setup_memory(std::uint32_t arena_units)
{
    memory.units = arena_units < memory_program_units ? arena_units : memory_program_units;
    memory.reserve = no_offset;
    memory.last = 0;
    memory.prepared = prepared_first;
    ++memory.generation;
    index_clear();
    if (memory.units > 0) {
        write_header(0, memory.units, no_offset, block_free);
        index_insert(0, memory.units);
    }
    memory.reserve = obtain_block(memory_reserve_units).handle;
}

std::uint32_t memory_generation()
{
    return memory.generation;
}

MemoryBlock obtain_block(std::uint16_t units)
{
    const std::uint32_t needed = std::uint32_t{units} + 1;
    const std::uint32_t node = index_lower_bound(free_key(needed, 0));
    if (node == 0) {
        runtime_error(error_no_memory);
    }
    const std::uint32_t best = memory.free.nodes[node].offset;
    BlockHeader* chosen = checked_block(best);
    if (chosen->state != block_free || chosen->units != memory.free.nodes[node].units) {
        runtime_error(error_chain_damaged);
    }
    index_remove(best, chosen->units);

    const std::uint32_t surplus = chosen->units - needed;
    if (surplus > 0) {
        const std::uint32_t rest = best + needed * memory_unit_bytes;
        const std::uint32_t after = end_of(best, chosen);
        write_header(rest, surplus, best, block_free);
        index_insert(rest, surplus);
        if (after < arena_end()) {
            header_at(after)->prev = rest;
        } else {
            memory.last = rest;
        }
        chosen->units = needed;
    }
    chosen->state = block_in_use;
    // The block and the header of the free rest behind it.
    const std::uint32_t reach = best + (needed + 1) * memory_unit_bytes;
    if (reach > memory.prepared && memory.prepared < arena_end()) {
        const std::uint32_t end =
            std::min(std::max(reach, memory.prepared + prepared_stretch), arena_end());
        platform_memory_prepare(memory.bytes + memory.prepared, end - memory.prepared);
        memory.prepared = end;
    }

    const std::uint32_t handle = best + memory_unit_bytes;
    return MemoryBlock{memory.bytes + handle, handle};
}

// The block in use whose memory starts at `handle`, found on the chain
// itself so that no address inside a block can pass for a header.
static std::uint32_t block_in_use_at(std::uint32_t handle)
{
    for (ChainWalk walk = chain_begin(); const BlockHeader* header = chain_header(walk);
         chain_step(walk, header)) {
        if (walk.offset + memory_unit_bytes == handle && header->state == block_in_use) {
            return walk.offset;
        }
    }
    runtime_error(error_not_a_block);
}

void release_block(std::uint32_t handle)
{
    if (handle == memory.reserve) {
        return;
    }
    std::uint32_t target = block_in_use_at(handle);
    BlockHeader* block = header_at(target);
    block->state = block_free;
    std::uint32_t after = end_of(target, block);
    if (after < arena_end()) {
        const BlockHeader* next = checked_header(after, target, block_in_use);
        if (next->state == block_free) {
            index_remove(after, next->units);
            block->units += next->units;
            std::memset(header_at(after), 0, sizeof(BlockHeader));
            after = end_of(target, block);
        }
    }
    if (block->prev != no_offset && header_at(block->prev)->state == block_free) {
        const std::uint32_t front = block->prev;
        index_remove(front, header_at(front)->units);
        header_at(front)->units += block->units;
        std::memset(block, 0, sizeof(BlockHeader));
        target = front;
    }
    index_insert(target, header_at(target)->units);
    if (after < arena_end()) {
        header_at(after)->prev = target;
    } else {
        memory.last = target;
    }
}

std::uint32_t obtainable_units()
{
    if (memory.units == 0) {
        return 0;
    }
    const BlockHeader* last = checked_block(memory.last);
    if (end_of(memory.last, last) != arena_end()) {
        runtime_error(error_chain_damaged);
    }
    return last->state == block_free ? last->units - 1 : 0;
}

void memory_check()
{
    std::uint32_t free_blocks = 0;
    std::uint32_t last = no_offset;
    for (ChainWalk walk = chain_begin(); const BlockHeader* header = chain_header(walk);
         chain_step(walk, header)) {
        if (header->state == block_free) {
            ++free_blocks;
            if (!index_holds(walk.offset, header->units)) {
                runtime_error(error_chain_damaged);
            }
        }
        last = walk.offset;
    }
    if (free_blocks != memory.free.count || (memory.units > 0 && last != memory.last)) {
        runtime_error(error_chain_damaged);
    }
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
