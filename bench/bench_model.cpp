// The model as the window sinks fill it: 65,535 and 1,000,000 entries with
// short printable names, each run from an empty model (so its memory is
// taken anew, as a run's is); and each entry viewed as facts and its long
// head formatted, as the long window does for every row it draws.
#include "model/model.h"
#include "out/entry_line.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Names as the benchmark's archives have them ("f000001.txt").
const std::vector<std::string>& names(std::uint32_t count)
{
    static std::vector<std::string> made;
    while (made.size() < count) {
        char name[16];
        std::snprintf(name, sizeof name, "f%06zu.txt", made.size());
        made.emplace_back(name);
    }
    return made;
}

EntryFacts facts_named(const std::string& name, std::uint32_t n)
{
    EntryFacts facts{};
    facts.name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
    facts.header_name = facts.name;
    facts.name_source = NameSource::cp437;
    facts.name_printable = true;
    facts.fields_whole = true;
    facts.compressed_size = facts.uncompressed_size = 8;
    facts.compressed_known = facts.uncompressed_known = true;
    facts.mod_date = static_cast<std::uint16_t>(0x1421 + n % 28);
    facts.mod_time = static_cast<std::uint16_t>(n % 24 << 11);
    facts.crc32 = n * 2654435761u;
    facts.header_offset = 50ull * n;
    facts.data_offset = facts.header_offset + 41;
    return facts;
}

void model_append_all(benchmark::State& state)
{
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::string>& all = names(count);
    for (auto _ : state) {
        model_reset();
        for (std::uint32_t n = 0; n < count; ++n) {
            model_append(facts_named(all[n], n));
        }
        benchmark::DoNotOptimize(model_count());
    }
    state.counters["bytes_per_entry"] = static_cast<double>(model_bytes()) / count;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    model_reset();
}

void model_long_heads(benchmark::State& state)
{
    constexpr std::uint32_t count = 65535;
    const std::vector<std::string>& all = names(count);
    model_reset();
    for (std::uint32_t n = 0; n < count; ++n) {
        model_append(facts_named(all[n], n));
    }
    char head[long_head_capacity];
    for (auto _ : state) {
        for (std::uint32_t n = 1; n <= count; ++n) {
            const EntryFacts facts = model_facts(n);
            benchmark::DoNotOptimize(long_line_head_of(head, facts));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    model_reset();
}

} // namespace

BENCHMARK(model_append_all)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(model_long_heads)->Unit(benchmark::kMillisecond);
