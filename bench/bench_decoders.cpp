// The decoders' speed, in bytes made a second:
//  - inflate of mixed text (tests/support/encoders.h) from 1 KB to 64 MiB, and
//    1 GiB with ZIPSHOW_BENCH_GIB=1, through each deflate library: libdeflate
//    whole, ISA-L and zlib a 256 KiB `out` at a time;
//  - the same over the deflated entries of real ZIP files, by size class:
//    the files in ZIPSHOW_BENCH_ZIPS (colon-separated), else the JDKs' src.zip;
//  - CRC-32 over stored data: the chosen routine, zlib's and ISA-L's;
//  - each method's decoder a 256 KiB `out` at a time, for the figures of
//    bzip2, LZMA, zstd and xz beside deflate's.
#include "support/encoders.h"
#include "zip/crc32.h"
#include "zip/decode.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <isa-l/crc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{

using encoders::Bytes;

// Also the least room that inflate_corpus asks for, since ISA-L and zlib are handed this much even
// for smaller entries.
constexpr std::size_t stream_out = 256 * 1024;

// One entry's bare compressed data, with no ZIP header around it, and the number of bytes it
// decodes to. decoder_begin is told both lengths.
struct Packed {
    Bytes compressed;
    std::size_t size;
};

// Mixed text of `size` bytes, deflated; made once a size.
const Packed& deflated_text(std::size_t size)
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, so the packed text is kept between calls. Adding to a std::map does not
    // move its elements, so references returned earlier stay good.
    static std::map<std::size_t, Packed> made;
    auto found = made.find(size);
    if (found == made.end()) {
        const Bytes data = encoders::mixed_text(size, 7);
        found = made.emplace(size, Packed{encoders::deflate_raw(data), size}).first;
    }
    return found->second;
}

// The values are the benchmarks' first argument and also index library_names and the decoders in
// deflate_decoder, so the three must keep the same order.
enum Library { whole = 0, isal = 1, zlib = 2 };
const char* const library_names[] = {"libdeflate", "ISA-L", "zlib"};

Decoder* deflate_decoder(Library library)
{
    // One decoder for each library, made at first use and kept until the program ends.
    // decode_entry begins it anew for every entry, so creating it is not part of the timed work.
    static Decoder* made[3];
    if (made[library] == nullptr) {
        made[library] = decoder_create(8);
        // For zlib both choices are false, which leaves neither libdeflate nor ISA-L to serve.
        decoder_choose_inflate(*made[library], InflateLibraries{library == whole, library == isal});
    }
    return made[library];
}

// One entry through `decoder`, all of it in one `in`, into `out`; false
// when it did not end or another library than `expected` served.
bool decode_entry(Decoder& decoder, const Packed& entry, std::span<std::uint8_t> out,
                  const char* expected)
{
    if (!decoder_begin(decoder, DecodeEntry{0, entry.compressed.size(), entry.size}).ok()) {
        return false;
    }
    std::size_t taken = 0;
    // Each step gets the input not yet taken and the same `out`, so it writes over what the step
    // before made. With a 256 KiB `out`, a 1 MiB entry needs at least four steps.
    for (;;) {
        const DecodeStep step =
            decoder_run(decoder, std::span(entry.compressed).subspan(taken), true, out);
        taken += step.taken;
        benchmark::DoNotOptimize(out.data());
        if (step.state == DecodeState::ended) {
            // A null `expected` accepts whichever library served.
            return expected == nullptr || decoder_library(decoder) == expected;
        }
        if (step.state != DecodeState::going) {
            return false;
        }
    }
}

// Output room shared by the benchmarks. It only grows, so it may be larger than asked and callers
// cut their own span from it. Growing may move it, so a span must not be kept over another call.
std::vector<std::uint8_t>& out_room(std::size_t size)
{
    static std::vector<std::uint8_t> room;
    if (room.size() < size) {
        room.resize(size);
    }
    return room;
}

void inflate_text(benchmark::State& state)
{
    const auto library = static_cast<Library>(state.range(0));
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const Packed& entry = deflated_text(size);
    Decoder* decoder = deflate_decoder(library);
    std::vector<std::uint8_t>& room = out_room(library == whole ? size : stream_out);
    // libdeflate gets room for the whole entry at once, the others a window that they fill again
    // and again. The span's length is set here because the room may still be larger from an
    // earlier run.
    const std::span<std::uint8_t> out(room.data(), library == whole ? size : stream_out);
    for (auto _ : state) {
        if (!decode_entry(*decoder, entry, out, library_names[library])) {
            state.SkipWithError("not decoded by that library");
            return;
        }
    }
    state.SetLabel(std::string(library_names[library]) + ", deflated to " +
                   std::to_string(entry.compressed.size() * 100 / size) + "%");
    // Counts the bytes made, not the compressed bytes read, so the speeds of entries that pack
    // differently can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void text_sizes(benchmark::internal::Benchmark* benchmark)
{
    std::vector<std::int64_t> sizes = {1 << 10, 16 << 10, 256 << 10, 4 << 20, 64 << 20};
    const char* gib = std::getenv("ZIPSHOW_BENCH_GIB");
    // Only the exact value "1" adds the 1 GiB size, which takes the runs from 15 to 18.
    if (gib != nullptr && std::strcmp(gib, "1") == 0) {
        sizes.push_back(std::int64_t{1} << 30);
    }
    for (const std::int64_t size : sizes) {
        for (const int library : {whole, isal, zlib}) {
            benchmark->Args({library, size});
        }
    }
}

// Reads a little-endian number of up to 4 bytes, from the highest byte down: 50 4B 01 02 becomes
// 0x02, 0x0201, 0x02014B and then 0x02014B50.
std::uint32_t read_le(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

// The deflated entries of the corpus, by size class (below 4 KB, 64 KB, 1
// MB, and the rest), read through each file's central directory.
const std::vector<Packed>& corpus_class(int size_class)
{
    static std::vector<Packed> classes[4];
    static bool read = false;
    if (read) {
        return classes[size_class];
    }
    // Set before the reading, so a corpus that turns out empty is not looked for again.
    read = true;
    const char* given = std::getenv("ZIPSHOW_BENCH_ZIPS");
    std::vector<std::string> paths;
    if (given != nullptr) {
        // "a.zip:b.zip" gives two paths. A variable that is set but empty gives none, and the JDK
        // files are not used in its place.
        for (std::string rest = given; !rest.empty();) {
            const std::size_t colon = rest.find(':');
            paths.push_back(rest.substr(0, colon));
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        }
    } else {
        glob_t found{};
        if (glob("/usr/lib/jvm/*/lib/src.zip", 0, nullptr, &found) == 0) {
            paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        }
        globfree(&found);
    }
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            continue;
        }
        Bytes bytes;
        std::uint8_t block[1 << 16];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
            bytes.insert(bytes.end(), block, block + got);
        }
        std::fclose(file);
        // The end record, then the central records it points to.
        std::size_t end = bytes.size() >= 22 ? bytes.size() - 22 : 0;
        // The end record is 22 bytes when it has no comment, so the search starts there and goes
        // back a byte at a time past any comment. Reaching 0 counts as not found: `at` then
        // becomes the file's size and the loop over central records does not run.
        while (end > 0 && read_le(&bytes[end], 4) != 0x06054B50) {
            --end;
        }
        std::size_t at = end > 0 ? read_le(&bytes[end + 16], 4) : bytes.size();
        while (at + 46 <= bytes.size() && read_le(&bytes[at], 4) == 0x02014B50) {
            const std::uint32_t method = read_le(&bytes[at + 10], 2);
            const std::uint32_t compressed = read_le(&bytes[at + 20], 4);
            const std::uint32_t size = read_le(&bytes[at + 24], 4);
            // The data begins after the local header's own name and extra field, whose lengths may
            // differ from the central record's. With `local` at 100, a 9-byte name and no extra
            // field, it begins at 100 + 30 + 9 = 139.
            const std::size_t local = read_le(&bytes[at + 42], 4);
            const std::size_t data =
                local + 30 + read_le(&bytes[local + 26], 2) + read_le(&bytes[local + 28], 2);
            if (method == 8 && data + compressed <= bytes.size()) {
                // Each comparison adds 1 when it holds: 4095 bytes give class 0, 4096 give 1,
                // 70000 give 2, and 1 MiB or more gives 3.
                const int which = (size >= 4096) + (size >= 65536) + (size >= (1u << 20));
                classes[which].push_back(
                    Packed{Bytes(bytes.begin() + data, bytes.begin() + data + compressed), size});
            }
            // A central record is 46 fixed bytes, then its name, extra field and comment.
            at += 46 + read_le(&bytes[at + 28], 2) + read_le(&bytes[at + 30], 2) +
                  read_le(&bytes[at + 32], 2);
        }
    }
    return classes[size_class];
}

void inflate_corpus(benchmark::State& state)
{
    const auto library = static_cast<Library>(state.range(0));
    const std::vector<Packed>& entries = corpus_class(static_cast<int>(state.range(1)));
    if (entries.empty()) {
        state.SkipWithError("no such entries: set ZIPSHOW_BENCH_ZIPS");
        return;
    }
    std::size_t bytes = 0;
    // Starts at the streaming window, so the room suffices even when every entry is smaller.
    std::size_t largest = stream_out;
    for (const Packed& entry : entries) {
        bytes += entry.size;
        largest = std::max(largest, entry.size);
    }
    Decoder* decoder = deflate_decoder(library);
    std::vector<std::uint8_t>& room = out_room(largest);
    for (auto _ : state) {
        // One iteration decodes the whole class, so `bytes` is the sum over its entries.
        for (const Packed& entry : entries) {
            const std::span<std::uint8_t> out(room.data(),
                                              library == whole ? entry.size : stream_out);
            if (!decode_entry(*decoder, entry, out, library_names[library])) {
                state.SkipWithError("not decoded by that library");
                return;
            }
        }
    }
    state.SetLabel(std::string(library_names[library]) + ", " + std::to_string(entries.size()) +
                   " entries");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void corpus_classes(benchmark::internal::Benchmark* benchmark)
{
    for (const int size_class : {0, 1, 2, 3}) {
        for (const int library : {whole, isal, zlib}) {
            benchmark->Args({library, size_class});
        }
    }
}

void crc_of_stored(benchmark::State& state)
{
    const Bytes data = encoders::mixed_text(static_cast<std::size_t>(state.range(1)), 3);
    const char* names[] = {"chosen", "zlib", "ISA-L"};
    for (auto _ : state) {
        std::uint32_t crc = 0;
        switch (state.range(0)) {
        case 0:
            crc = crc32_update(0, data);
            break;
        case 1:
            crc = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
            break;
        default:
            crc = crc32_gzip_refl(0, data.data(), data.size());
            break;
        }
        // Without this use of the result, the compiler could drop the work being timed.
        benchmark::DoNotOptimize(crc);
    }
    state.SetLabel(state.range(0) == 0 ? std::string(crc32_routine()) : names[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void every_method(benchmark::State& state)
{
    const auto method = static_cast<std::uint16_t>(state.range(0));
    // The same flags go to the encoder and to decoder_begin, which must agree on whether the LZMA
    // data carries an end marker.
    const std::uint16_t flags = method == 14 ? encoders::lzma_end_marker : 0;
    const std::size_t size = 16 << 20;
    static std::map<std::uint16_t, Packed> made;
    if (made.find(method) == made.end()) {
        made[method] =
            Packed{encoders::compress(method, flags, encoders::mixed_text(size, 9)), size};
    }
    const Packed& entry = made[method];
    // Unlike deflate_decoder's, this decoder belongs to the call and is released on every return.
    const std::unique_ptr<Decoder, void (*)(Decoder*)> decoder(decoder_create(method),
                                                               decoder_release);
    std::vector<std::uint8_t>& room = out_room(stream_out);
    for (auto _ : state) {
        if (!decoder_begin(*decoder, DecodeEntry{flags, entry.compressed.size(), size}).ok()) {
            state.SkipWithError("no start");
            return;
        }
        std::size_t taken = 0;
        DecodeStep step{};
        do {
            step = decoder_run(*decoder, std::span(entry.compressed).subspan(taken), true,
                               std::span(room.data(), stream_out));
            taken += step.taken;
        } while (step.state == DecodeState::going);
        if (step.state != DecodeState::ended) {
            state.SkipWithError("not decoded");
            return;
        }
    }
    state.SetLabel(std::string(decoder_library(*decoder)) + ", to " +
                   std::to_string(entry.compressed.size() * 100 / size) + "%");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

} // namespace

BENCHMARK(inflate_text)->Apply(text_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(inflate_corpus)->Apply(corpus_classes)->Unit(benchmark::kMillisecond);
BENCHMARK(crc_of_stored)
    ->ArgsProduct({{0, 1, 2}, {1 << 10, 256 << 10, 64 << 20}})
    ->Unit(benchmark::kMicrosecond);
// The arguments are ZIP method numbers: stored, deflate, bzip2, LZMA, zstd and xz.
BENCHMARK(every_method)
    ->Arg(0)
    ->Arg(8)
    ->Arg(12)
    ->Arg(14)
    ->Arg(93)
    ->Arg(95)
    ->Unit(benchmark::kMillisecond);
