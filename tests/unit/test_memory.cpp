#include "runtime/memory.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace
{

constexpr std::uint32_t arena_units = 2000;
// The reserve and its header, and the header of the free block behind it.
constexpr std::uint32_t fresh_obtainable = arena_units - memory_reserve_units - 2;
// The reserve is the arena's first block: its memory starts one header in.
constexpr std::uint32_t reserve_handle = memory_unit_bytes;

std::uint32_t units_between(const MemoryBlock& first, const MemoryBlock& second)
{
    return (second.handle - first.handle) / memory_unit_bytes;
}

TEST(Memory, FreshArenaLessTheReserve)
{
    setup_memory(arena_units);
    EXPECT_EQ(obtainable_units(), fresh_obtainable);
    EXPECT_EQ(obtainable_units(), arena_units - 1026);
}

TEST(Memory, BlocksFollowOneAnotherWithAHeaderUnitEach)
{
    setup_memory(arena_units);
    MemoryBlock first = obtain_block(10);
    MemoryBlock second = obtain_block(3);
    EXPECT_EQ(first.handle, (memory_reserve_units + 2) * memory_unit_bytes);
    EXPECT_EQ(units_between(first, second), 11u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.address) % 16, 0u);
    EXPECT_EQ(memory_address_of(first.handle), first.address);
    EXPECT_EQ(memory_offset_of(second.address), second.handle);
    EXPECT_EQ(obtainable_units(), fresh_obtainable - 11 - 4);
    int outside = 0;
    EXPECT_EQ(memory_offset_of(&outside), memory_no_offset);
}

TEST(Memory, ExactFitOfTheLastBlockLeavesNothingObtainable)
{
    setup_memory(arena_units);
    MemoryBlock whole = obtain_block(static_cast<std::uint16_t>(fresh_obtainable));
    EXPECT_EQ(obtainable_units(), 0u);
    release_block(whole.handle);
    EXPECT_EQ(obtainable_units(), fresh_obtainable);
}

// A 133-unit block (134 in the arena, the saved screen rectangle's size) is
// released from the top of the arena, with or without free blocks around it.
TEST(Memory, ReleasingTheTopBlockGrowsObtainable)
{
    struct Case {
        const char* name;
        std::uint32_t free_after; // units of the free block left behind it
        bool free_before;         // a free 50-unit block in front of it
        std::uint32_t growth;
    };
    constexpr Case cases[] = {
        {"last block of the arena", 0, false, 133},
        {"free block behind it", 20, false, 134},
        {"free blocks on both sides", 20, true, 134 + 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup_memory(memory_reserve_units + 1 + 51 + 134 + c.free_after);
        MemoryBlock before = obtain_block(50);
        MemoryBlock rectangle = obtain_block(133);
        if (c.free_before) {
            release_block(before.handle);
        }
        std::uint32_t obtainable = obtainable_units();
        EXPECT_EQ(obtainable, c.free_after == 0 ? 0 : c.free_after - 1);
        release_block(rectangle.handle);
        EXPECT_EQ(obtainable_units(), obtainable + c.growth);
    }
}

// Free holes are made between blocks kept in use so that they cannot merge.
TEST(Memory, SmallestSurplusWinsThenNearestTheStart)
{
    struct Case {
        const char* name;
        std::uint16_t first_hole; // units handed out in the hole, header excluded
        std::uint16_t second_hole;
        std::uint16_t request;
        int chosen; // 0 the first hole, 1 the second
    };
    constexpr Case cases[] = {
        {"200 and 140, 130 asked: the 140 is split", 199, 139, 130, 1},
        {"140 and 200, 130 asked", 139, 199, 130, 0},
        {"equal holes: the nearer one", 139, 139, 130, 0},
        {"only the larger fits", 59, 199, 130, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup_memory(arena_units);
        MemoryBlock first = obtain_block(c.first_hole);
        obtain_block(9);
        MemoryBlock second = obtain_block(c.second_hole);
        obtain_block(9);
        release_block(first.handle);
        release_block(second.handle);
        std::uint32_t top = obtainable_units();

        MemoryBlock taken = obtain_block(c.request);
        const MemoryBlock& hole = c.chosen == 0 ? first : second;
        EXPECT_EQ(taken.handle, hole.handle);
        EXPECT_EQ(obtainable_units(), top);

        // What is left of the hole stays free right behind the block.
        std::uint16_t hole_units = c.chosen == 0 ? c.first_hole : c.second_hole;
        std::uint16_t rest = static_cast<std::uint16_t>(hole_units - c.request - 1);
        MemoryBlock behind = obtain_block(rest);
        EXPECT_EQ(units_between(taken, behind), c.request + 1u);
        EXPECT_EQ(obtainable_units(), top);
    }
}

TEST(Memory, ReleaseMergesWithBothNeighbours)
{
    setup_memory(arena_units);
    MemoryBlock a = obtain_block(100);
    MemoryBlock b = obtain_block(200);
    MemoryBlock c = obtain_block(300);
    release_block(a.handle);
    release_block(c.handle);
    EXPECT_EQ(obtainable_units(), fresh_obtainable - 101 - 201);
    release_block(b.handle);
    EXPECT_EQ(obtainable_units(), fresh_obtainable);
    // One free block again: the largest request fits exactly where a was.
    MemoryBlock whole = obtain_block(static_cast<std::uint16_t>(fresh_obtainable));
    EXPECT_EQ(whole.handle, a.handle);
}

TEST(Memory, ReleasingTheReserveChangesNothing)
{
    setup_memory(arena_units);
    release_block(reserve_handle);
    EXPECT_EQ(obtainable_units(), fresh_obtainable);
    // Were the reserve free, its 1,025 units would serve this request.
    EXPECT_EXIT(obtain_block(static_cast<std::uint16_t>(fresh_obtainable + 1)),
                ::testing::ExitedWithCode(3), "000273");
}

TEST(Memory, NothingFitsEndsWith273)
{
    setup_memory(arena_units);
    EXPECT_EXIT(obtain_block(static_cast<std::uint16_t>(fresh_obtainable + 1)),
                ::testing::ExitedWithCode(3), "TALON Run-Time Error # 000273");

    // Holes of 100 units each and a top of less: 150 fits nowhere.
    MemoryBlock hole = obtain_block(99);
    obtain_block(1);
    obtain_block(static_cast<std::uint16_t>(fresh_obtainable - 100 - 2 - 100));
    release_block(hole.handle);
    EXPECT_EQ(obtainable_units(), 99u);
    EXPECT_EXIT(obtain_block(150), ::testing::ExitedWithCode(3), "000273");

    EXPECT_EXIT(setup_memory(memory_reserve_units), ::testing::ExitedWithCode(3), "000273");
}

TEST(Memory, ReleasingWhatIsNotABlockEndsWith274)
{
    setup_memory(arena_units);
    MemoryBlock block = obtain_block(40);
    MemoryBlock released = obtain_block(40);
    obtain_block(1);
    release_block(released.handle);
    int outside = 0;
    struct Case {
        const char* name;
        std::uint32_t handle;
    };
    const Case cases[] = {
        {"inside a block", block.handle + memory_unit_bytes},
        {"a block's header", block.handle - memory_unit_bytes},
        {"not on a unit", block.handle + 3},
        {"a block already released", released.handle},
        {"past the arena", arena_units * memory_unit_bytes + memory_unit_bytes},
        {"an address outside the arena", memory_offset_of(&outside)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(release_block(c.handle), ::testing::ExitedWithCode(3), "000274");
    }
}

TEST(Memory, DamagedChainEndsWith275)
{
    setup_memory(arena_units);
    MemoryBlock block = obtain_block(40);
    // Overwrite the block's header, which lies in the unit in front of it.
    for (int i = 1; i <= static_cast<int>(memory_unit_bytes); ++i) {
        block.address[-i] = 0x55;
    }
    EXPECT_EXIT(obtainable_units(), ::testing::ExitedWithCode(3), "000275");
    EXPECT_EXIT(obtain_block(1), ::testing::ExitedWithCode(3), "000275");
    EXPECT_EXIT(release_block(block.handle), ::testing::ExitedWithCode(3), "000275");
}

} // namespace
