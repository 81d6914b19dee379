// The string list at its full 65,535 items of 38-character lines: appending
// them all to a fresh program arena, then fetching them in order and in a
// random order.
#include "runtime/memory.h"
#include "runtime/string_list.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{

// Loops up to this count use 32-bit counters: a 16-bit one would wrap from 65,535 to 0 and never
// end.
constexpr std::uint32_t items = string_list_max_items;

// The lines are made at the first call and kept, so later calls cost next to nothing.
const std::vector<Text>& lines()
{
    static const std::vector<Text> made = [] {
        std::vector<Text> texts;
        for (std::uint32_t n = 1; n <= items; ++n) {
            std::string line = "ENTRY" + std::to_string(n) + ".DAT";
            line.resize(38, ' ');
            texts.push_back(text_from(line));
        }
        return texts;
    }();
    return made;
}

// Memory is set up anew before the list is created, so each call starts from the same state and
// callers use just the list they were last given.
StringList* filled_list()
{
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    for (const Text& line : lines()) {
        string_list_append(list, line);
    }
    return list;
}

void string_list_append_all(benchmark::State& state)
{
    // Makes the lines before timing starts; otherwise the first iteration would pay for building
    // them. The setup of memory inside filled_list is still timed.
    lines();
    for (auto _ : state) {
        benchmark::DoNotOptimize(filled_list());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

void string_list_fetch_in_order(benchmark::State& state)
{
    // Filled outside the loop, so that the fetches alone are timed.
    StringList* list = filled_list();
    for (auto _ : state) {
        for (std::uint32_t n = 1; n <= items; ++n) {
            benchmark::DoNotOptimize(string_list_get(list, static_cast<std::uint16_t>(n)));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

void string_list_fetch_at_random(benchmark::State& state)
{
    StringList* list = filled_list();
    std::vector<std::uint16_t> order(items);
    // Item numbers start at 1, so the order holds 1 to 65,535, each once.
    std::iota(order.begin(), order.end(), std::uint16_t{1});
    // The fixed seed repeats the same order from run to run, which keeps timings comparable.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (auto _ : state) {
        for (std::uint16_t n : order) {
            benchmark::DoNotOptimize(string_list_get(list, n));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

// What a plain listing does: append every line, then fetch each in turn.
void string_list_append_then_fetch(benchmark::State& state)
{
    lines();
    for (auto _ : state) {
        StringList* list = filled_list();
        for (std::uint32_t n = 1; n <= items; ++n) {
            benchmark::DoNotOptimize(string_list_get(list, static_cast<std::uint16_t>(n)));
        }
    }
    // A line counts once though it is both appended and fetched: two iterations make 131,070
    // items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

} // namespace

// One iteration covers the whole list, so times are given in milliseconds rather than the
// library's default nanoseconds.
BENCHMARK(string_list_append_all)->Unit(benchmark::kMillisecond);
BENCHMARK(string_list_fetch_in_order)->Unit(benchmark::kMillisecond);
BENCHMARK(string_list_fetch_at_random)->Unit(benchmark::kMillisecond);
BENCHMARK(string_list_append_then_fetch)->Unit(benchmark::kMillisecond);
