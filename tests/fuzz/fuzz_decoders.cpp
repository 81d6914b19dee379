// Fuzzes the decoders: a method, the entry's flags and sizes, the sizes of
// the in and out spans and the data come from the input; the data is taken
// as it is, or first compressed by the method's own encoder and then changed
// at a few places the input names. Each span lies in an allocation of its
// own size, so that a read or write past it is caught. Every call must keep
// the contract of zip/decode.h; the output stops at 1 MiB. Data compressed
// here and left unchanged must come back whole.
#include "support/encoders.h"
#include "zip/decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr std::uint16_t methods[] = {0, 8, 12, 14, 93, 95, 9, 98};
constexpr std::size_t most_made = 1 << 20;
constexpr std::size_t most_compressed = 1 << 16;
constexpr std::size_t header_bytes = 8;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// One decoder per method, made once and used for input after input, as a
// caller would.
Decoder* decoder_for(std::uint16_t method)
{
    static Decoder* made[sizeof methods / sizeof methods[0]];
    for (std::size_t i = 0; i < sizeof methods / sizeof methods[0]; ++i) {
        if (methods[i] == method) {
            if (made[i] == nullptr) {
                made[i] = decoder_create(method);
            }
            return made[i];
        }
    }
    return nullptr;
}

std::size_t span_size(std::uint8_t code)
{
    static const std::size_t sizes[] = {1, 2, 3, 7, 64, 511, 4096, 65536};
    return sizes[code % 8] + (code >> 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_bytes) {
        return 0;
    }
    const std::uint16_t method = methods[data[0] % (sizeof methods / sizeof methods[0])];
    const std::uint16_t flags = data[1] & 0x0F;
    const bool compressed_known = (data[1] & 0x10) != 0;
    const bool uncompressed_known = (data[1] & 0x20) != 0;
    const bool encode = (data[1] & 0x40) != 0;
    const std::size_t in_piece = span_size(data[2]);
    const std::size_t out_piece = span_size(data[3]);
    const std::uint8_t changes = data[4] % 4;
    encoders::Bytes payload(data + header_bytes, data + size);
    encoders::Bytes input = payload;
    if (encode && payload.size() <= most_compressed) {
        input = encoders::compress(method, flags, payload);
        for (std::uint8_t change = 0; change < changes && !input.empty(); ++change) {
            input[(data[5] * 257u + data[6] * change) % input.size()] ^= data[7] | 1;
        }
    }
    const bool round_trip =
        encode && changes == 0 && payload.size() <= most_compressed && method != 9 && method != 98;
    Decoder* decoder = decoder_for(method);
    require((decoder != nullptr) == decoder_supports(method));
    if (decoder == nullptr) {
        return 0;
    }
    const std::uint64_t said =
        uncompressed_known || round_trip ? payload.size() : decode_size_unknown;
    const DecodeEntry entry{flags, compressed_known ? input.size() : decode_size_unknown, said};
    require(decoder_begin(*decoder, entry).ok());
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[out_piece]);
    encoders::Bytes made;
    std::size_t taken = 0;
    std::size_t calls_left = 2 * (input.size() + most_made) + 64;
    DecodeState state = DecodeState::going;
    while (made.size() < most_made) {
        require(--calls_left > 0);
        const std::size_t count = std::min(in_piece, input.size() - taken);
        const bool in_ends = taken + count == input.size();
        std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[count > 0 ? count : 1]);
        if (count > 0) {
            std::memcpy(in.get(), input.data() + taken, count);
        }
        const DecodeStep step =
            decoder_run(*decoder, {in.get(), count}, in_ends, {out.get(), out_piece});
        require(step.taken <= count && step.made <= out_piece);
        require(step.state != DecodeState::going || (step.made == out_piece && step.made > 0));
        require(step.state != DecodeState::wants_input || step.taken == count);
        require(step.state != DecodeState::failed || !step.why.empty());
        taken += step.taken;
        made.insert(made.end(), out.get(), out.get() + step.made);
        state = step.state;
        if (state == DecodeState::ended || state == DecodeState::failed ||
            (state == DecodeState::wants_input && in_ends)) {
            break;
        }
    }
    if (state == DecodeState::ended || state == DecodeState::failed) {
        const DecodeStep again = decoder_run(*decoder, {}, true, {out.get(), out_piece});
        require(again.state == state && again.taken == 0 && again.made == 0);
    }
    if (round_trip) {
        require(state == DecodeState::ended && made == payload && taken == input.size());
    }
    return 0;
}
