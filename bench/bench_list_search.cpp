// The filter and the search over a full list of 65,535 entries whose names
// are in the model, as the short window keeps them: a filter that passes
// one line in ten, and a search that goes round the list to find the one
// line that holds its text.
#include "model/model.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/list_search.h"
#include "tui/window_text.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace
{

StringList* full_list()
{
    setup_memory(memory_program_units);
    model_reset();
    StringList* list = string_list_create();
    for (std::uint32_t n = 1; n <= string_list_max_items; ++n) {
        const std::string name = "project/src/module" + std::to_string(n % 977) + "/file" +
                                 std::to_string(n) + (n % 10 == 0 ? ".Py" : ".txt");
        std::string line = name.substr(0, 14);
        line.resize(38, ' ');
        string_list_append(list, text_from(line));
        EntryFacts facts{};
        facts.name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
        facts.name_source = NameSource::cp437;
        facts.name_printable = true;
        model_append(facts);
    }
    return list;
}

void filter_of_a_full_list(benchmark::State& state)
{
    StringList* list = full_list();
    const ListPattern pattern = list_pattern(U".py");
    ListShown shown{};
    for (auto _ : state) {
        list_shown_filter(shown, pattern, list, window_item_name);
        benchmark::DoNotOptimize(shown.items.size());
    }
    state.counters["shown"] = static_cast<double>(shown.items.size());
}

void search_round_a_full_list(benchmark::State& state)
{
    StringList* list = full_list();
    const ListPattern pattern = list_pattern(U"file12345.");
    const ListShown shown{};
    for (auto _ : state) {
        const ListFound found = list_search(shown, list, window_item_name, pattern, 20000, true);
        benchmark::DoNotOptimize(found.position);
    }
}

} // namespace

BENCHMARK(filter_of_a_full_list)->Unit(benchmark::kMillisecond);
BENCHMARK(search_round_a_full_list)->Unit(benchmark::kMillisecond);
