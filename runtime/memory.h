// Memory service: owns the one arena from which the string list and the saved
// screen regions take their blocks. Only these operations change the arena;
// start-up sets it up once, tests set up small arenas of their own.
// A damaged chain of blocks ends the program with run-time error 275 where an
// operation meets it: obtain_block checks the block it chooses and both its
// neighbours, obtainable_units the last block and the one before it,
// release_block every block from the start to the one released and the one
// behind it, and memory_check the whole chain.
#pragma once

#include <cstdint>

// Memory is counted in units of 16 bytes; a block of n units costs n + 1
// units of the arena (one header unit in front of what is handed out).
constexpr std::uint32_t memory_unit_bytes = 16;
constexpr std::uint16_t memory_reserve_units = 1024;
// The program's fixed budget, 32 MiB of static storage (untouched pages cost
// nothing). A full list of 65,535 items of 255 characters takes 7 items to a
// block, 9,363 blocks of 131 units in the arena: 1,226,553 units. With the
// reserve (1,025), the list record (3), the saved window (134) and the top
// free block's header that is 1,227,716 units, 18.7 MiB; rounded up to a
// power of two.
constexpr std::uint32_t memory_program_units = 2097152;
// An offset that names nothing (all ones), as records store "none".
constexpr std::uint32_t memory_no_offset = 0xFFFFFFFF;

struct MemoryBlock {
    std::uint8_t* address; // the memory handed out, 16-byte aligned
    std::uint32_t handle;  // what release_block takes back: the offset of `address`
};

// Sets up (or sets up anew) the arena as one free block of `arena_units`
// units, then takes the 1,024-unit reserve from it. Too small an arena for the
// reserve ends the program with run-time error 273.
void setup_memory(std::uint32_t arena_units);

// Raised by every setup_memory, so that a record kept outside the arena can
// tell that what it points at belongs to an earlier arena.
std::uint32_t memory_generation();

// A block of at least `units` units: the free block with the smallest surplus
// (nearest the start among equals), split when larger. Never returns empty:
// when nothing fits the program ends with run-time error 273. Takes time
// logarithmic in the number of free blocks, not a walk of the chain.
MemoryBlock obtain_block(std::uint16_t units);

// Frees a block in use and merges it with free neighbours. A handle that is
// not a block of the arena ends the program with run-time error 274; the
// reserve stays taken. Walks the chain to the block.
void release_block(std::uint32_t handle);

// Units obtainable as one block at the top of the arena: the size of the last
// block less its header when it is free, 0 when it is in use.
std::uint32_t obtainable_units();

// Walks the whole chain and checks every header, and that the service's index
// of free blocks and its last block agree with it; run-time error 275 when
// not.
void memory_check();

// The 32-bit offset of `address` from the arena's start, and back. Records
// inside the arena link to each other by these offsets. An address outside
// the arena gives memory_no_offset, and memory_no_offset gives nullptr.
std::uint32_t memory_offset_of(const void* address);
std::uint8_t* memory_address_of(std::uint32_t offset);
