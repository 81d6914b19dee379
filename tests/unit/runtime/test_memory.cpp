#include "runtime/memory.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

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

// Arena: the reserve, blocks a, b and c of 40 units, then the free top; with
// `hole`, b is released first. One header is then overwritten with 0x55.
struct DamageLayout {
    MemoryBlock a;
    MemoryBlock b;
    MemoryBlock c;
};

DamageLayout damaged_arena(bool hole, char damaged)
{
    setup_memory(arena_units);
    DamageLayout layout{obtain_block(40), obtain_block(40), obtain_block(40)};
    if (hole) {
        release_block(layout.b.handle);
    }
    const MemoryBlock& block = damaged == 'a' ? layout.a : damaged == 'b' ? layout.b : layout.c;
    // The block's header lies in the unit in front of its memory.
    for (int i = 1; i <= static_cast<int>(memory_unit_bytes); ++i) {
        block.address[-i] = 0x55;
    }
    return layout;
}

// Each operation checks the headers it touches: obtain_block the block it
// chooses and its neighbours, obtainable_units the last block and the one
// before, release_block the chain up to the block and the one behind it.
// Damage an operation does not touch stays for memory_check to find.
TEST(Memory, DamagedChainEndsWith275WhereAnOperationTouchesIt)
{
    struct Case {
        const char* name;
        bool hole;
        char damaged;
        char operation; // o obtainable, 1 obtain 1 unit, 9 obtain 90, a/c release a/c
        bool found;
    };
    constexpr Case cases[] = {
        {"top's neighbour: obtainable", false, 'c', 'o', true},
        {"top's neighbour: obtain from the top", false, 'c', '9', true},
        {"top's neighbour: release of the block before it", false, 'c', 'a', false},
        {"middle block: obtainable", false, 'b', 'o', false},
        {"middle block: obtain from the top", false, 'b', '9', false},
        {"middle block: release past it", false, 'b', 'c', true},
        {"middle block: release of its neighbour", false, 'b', 'a', true},
        {"first block: release of a later block", false, 'a', 'c', true},
        {"free hole: obtain that chooses it", true, 'b', '1', true},
        {"free hole: obtain it cannot serve", true, 'b', '9', false},
        {"free hole: obtainable", true, 'b', 'o', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DamageLayout layout = damaged_arena(c.hole, c.damaged);
        auto operation = [&] {
            switch (c.operation) {
            case 'o':
                obtainable_units();
                break;
            case '1':
                obtain_block(1);
                break;
            case '9':
                obtain_block(90);
                break;
            default:
                release_block(c.operation == 'a' ? layout.a.handle : layout.c.handle);
            }
        };
        if (c.found) {
            EXPECT_EXIT(operation(), ::testing::ExitedWithCode(3), "000275");
        } else {
            operation();
            EXPECT_EXIT(memory_check(), ::testing::ExitedWithCode(3), "000275");
        }
    }
}

TEST(Memory, CheckPassesASoundChain)
{
    setup_memory(arena_units);
    MemoryBlock a = obtain_block(40);
    obtain_block(0);
    MemoryBlock b = obtain_block(7);
    obtain_block(3);
    release_block(a.handle);
    release_block(b.handle);
    memory_check();
    EXPECT_EQ(obtainable_units(), fresh_obtainable - 41 - 1 - 8 - 4);
}

// The service's model: blocks in address order, as a walk along the chain
// sees them, with the smallest-surplus choice made by walking them all.
struct ModelBlock {
    std::uint32_t offset; // of the header, in bytes
    std::uint32_t units;  // header included
    bool free;
};

struct ArenaModel {
    std::vector<ModelBlock> blocks;

    // The index of the block the walk chooses, or blocks.size() for none.
    std::size_t choice(std::uint32_t needed) const
    {
        std::size_t best = blocks.size();
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            if (blocks[k].free && blocks[k].units >= needed &&
                (best == blocks.size() || blocks[k].units < blocks[best].units)) {
                best = k;
            }
        }
        return best;
    }

    std::uint32_t obtain(std::size_t k, std::uint32_t needed)
    {
        ModelBlock& block = blocks[k];
        if (block.units > needed) {
            ModelBlock rest{block.offset + needed * memory_unit_bytes, block.units - needed, true};
            block.units = needed;
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(k) + 1, rest);
        }
        blocks[k].free = false;
        return blocks[k].offset + memory_unit_bytes;
    }

    void release(std::size_t k)
    {
        blocks[k].free = true;
        if (k + 1 < blocks.size() && blocks[k + 1].free) {
            blocks[k].units += blocks[k + 1].units;
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        }
        if (k > 0 && blocks[k - 1].free) {
            blocks[k - 1].units += blocks[k].units;
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }

    std::uint32_t obtainable() const
    {
        return blocks.back().free ? blocks.back().units - 1 : 0;
    }
};

// A seeded random run of obtains (small, list-sized and large) and releases,
// every result compared with the walk over the model.
TEST(Memory, IndexedObtainChoosesAsTheWalkDoes)
{
    constexpr std::uint32_t units = 30000;
    std::mt19937 random(20);
    setup_memory(units);
    ArenaModel model{
        {{0, memory_reserve_units + 1, false},
         {(memory_reserve_units + 1) * memory_unit_bytes, units - memory_reserve_units - 1, true}}};
    std::vector<std::uint32_t> in_use;
    for (int step = 0; step < 6000; ++step) {
        SCOPED_TRACE(step);
        const std::uint32_t roll = random() % 100;
        if (roll < 45 && !in_use.empty()) {
            const std::size_t pick = random() % in_use.size();
            const std::uint32_t handle = in_use[pick];
            in_use.erase(in_use.begin() + static_cast<std::ptrdiff_t>(pick));
            std::size_t k = 0;
            while (model.blocks[k].offset + memory_unit_bytes != handle) {
                ++k;
            }
            model.release(k);
            release_block(handle);
        } else {
            const std::uint16_t size = static_cast<std::uint16_t>(roll < 70   ? random() % 8
                                                                  : roll < 90 ? 130
                                                                              : random() % 1500);
            const std::size_t k = model.choice(size + 1u);
            if (k == model.blocks.size()) {
                continue;
            }
            const std::uint32_t expected = model.obtain(k, size + 1u);
            const MemoryBlock block = obtain_block(size);
            ASSERT_EQ(block.handle, expected);
            in_use.push_back(block.handle);
        }
        ASSERT_EQ(obtainable_units(), model.obtainable());
        memory_check();
    }
}

} // namespace
