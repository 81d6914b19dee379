// Building one entry line from a name, a size, a date and a time, over a
// spread of names and sizes so that every column's cases are taken.
#include "out/entry_line.h"
#include "out/testing.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

void entry_line_build(benchmark::State& state)
{
    std::vector<Text> names;
    for (const char* name :
         {"A.TXT", "README", "LONGER_NAME_THAN_FITS.BIN", "dir/sub/file.c", ""}) {
        names.push_back(text_from(name));
    }
    constexpr std::uint64_t sizes[] = {0, 38, 123456789, 4000000000ULL, 1ULL << 50};
    std::uint32_t k = 0;
    for (auto _ : state) {
        const Text& name = names[k % names.size()];
        std::uint64_t size = sizes[k % std::size(sizes)];
        auto date = static_cast<std::uint16_t>(0x5A21 + (k & 0x1FF));
        auto time = static_cast<std::uint16_t>(0x6B4C + (k & 0x3FF));
        benchmark::DoNotOptimize(entry_line(name, size, date, time));
        ++k;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

} // namespace

BENCHMARK(entry_line_build);
