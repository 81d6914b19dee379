// The list viewer over a full list of 65,535 entry lines: End, which draws the
// last page, then Esc. The keys come from the test terminal, which also takes
// the one screen update per key.
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/list_viewer_keys.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace
{

void list_viewer_end_of_full_list(benchmark::State& state)
{
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    for (std::uint32_t n = 1; n <= string_list_max_items; ++n) {
        std::string line = "ENTRY" + std::to_string(n) + ".DAT";
        line.resize(38, ' ');
        string_list_append(list, text_from(line));
    }
    test_terminal_reset();
    screen_reset();
    set_colours(text_from("bg+/b,n/bg"));
    screen_use_terminal(1);
    for (auto _ : state) {
        std::int32_t choice = 1;
        test_terminal_push_keys({key_end, key_esc});
        pick_from_list(list, 2, 1, 21, 38, &choice, 0, 0);
        benchmark::DoNotOptimize(choice);
    }
    screen_leave_terminal();
    screen_reset();
}

} // namespace

BENCHMARK(list_viewer_end_of_full_list)->Unit(benchmark::kMicrosecond);
