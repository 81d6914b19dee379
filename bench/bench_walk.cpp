// The archive walk over a large streamed archive: every entry has its sizes
// left 0 in the local header and a data descriptor behind its data, so the
// walk scans all of the data for the ends of the entries. The argument is the
// archive's random data in MiB, spread over 32 entries.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/sinks.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

void put(std::string& bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
    }
}

// `entries` streamed entries of `entry_bytes` random bytes each, then the
// start of a central directory.
std::string make_archive(int entries, std::size_t entry_bytes)
{
    const char* base = std::getenv("TMPDIR");
    std::string path =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/bench_walk_streamed.zip";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> data(entry_bytes / 8);
    for (int n = 0; n < entries; ++n) {
        std::string name = "entry" + std::to_string(n) + ".bin";
        std::string header;
        put(header, 0x04034B50, 4);
        put(header, 20, 2);
        put(header, 0x0008, 2);
        put(header, 0, 2 + 2 + 2 + 4 + 4 + 4);
        put(header, name.size(), 2);
        put(header, 0, 2);
        header += name;
        std::fwrite(header.data(), 1, header.size(), out);
        for (std::uint64_t& word : data) {
            word = random();
        }
        std::fwrite(data.data(), 8, data.size(), out);
        std::string descriptor;
        put(descriptor, 0x08074B50, 4);
        put(descriptor, 0, 4);
        put(descriptor, data.size() * 8, 4);
        put(descriptor, data.size() * 8, 4);
        std::fwrite(descriptor.data(), 1, descriptor.size(), out);
    }
    std::string central;
    put(central, 0x02014B50, 4);
    central += std::string(42, '\0');
    std::fwrite(central.data(), 1, central.size(), out);
    std::fclose(out);
    return path;
}

void walk_streamed_archive(benchmark::State& state)
{
    const int entries = 32;
    const std::size_t entry_bytes = (static_cast<std::size_t>(state.range(0)) << 20) / entries;
    std::string path = make_archive(entries, entry_bytes);
    static Reader reader;
    for (auto _ : state) {
        setup_memory(memory_program_units);
        OutputSink sink = sink_for_window(string_list_create(), false);
        benchmark::DoNotOptimize(
            walk_archive(reader, sink, WalkOptions{false}, path.c_str()).entries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * entries *
                            static_cast<std::int64_t>(entry_bytes));
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(walk_streamed_archive)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
