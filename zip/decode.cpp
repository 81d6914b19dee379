// The decoders' common part: which family serves a method, the checks every
// call passes, and stored data, which is only copied.
#include "zip/decode.h"

#include "zip/decode_bzip2.h"
#include "zip/decode_deflate.h"
#include "zip/decode_lzma.h"
#include "zip/decode_zstd.h"

#include <algorithm>
#include <cstring>
#include <new>

static bool family_of(std::uint16_t method, DecodeFamily* family)
{
    switch (method) {
    case 0:
        *family = DecodeFamily::stored;
        return true;
    case 8:
        *family = DecodeFamily::deflate;
        return true;
    case 12:
        *family = DecodeFamily::bzip2;
        return true;
    case 14:
        *family = DecodeFamily::lzma;
        return true;
    case 93:
        *family = DecodeFamily::zstd;
        return true;
    case 95:
        *family = DecodeFamily::xz;
        return true;
    default:
        return false;
    }
}

bool decoder_supports(std::uint16_t method)
{
    DecodeFamily family;
    return family_of(method, &family);
}

Decoder* decoder_create(std::uint16_t method)
{
    DecodeFamily family;
    if (!family_of(method, &family)) {
        return nullptr;
    }
    // Value-initialised, so that decoder_release finds no library open in a decoder whose creation
    // stopped early.
    Decoder* decoder = new (std::nothrow) Decoder{};
    if (decoder == nullptr) {
        return nullptr;
    }
    decoder->family = family;
    // decoder_begin leaves this alone, so a choice made through decoder_choose_inflate holds for
    // later entries too.
    decoder->allowed = InflateLibraries{true, true};
    bool made = true;
    switch (family) {
    case DecodeFamily::stored:
        break;
    case DecodeFamily::deflate:
        made = decoder_deflate_create(*decoder);
        break;
    case DecodeFamily::bzip2:
        made = decoder_bzip2_create(*decoder);
        break;
    case DecodeFamily::lzma:
    case DecodeFamily::xz:
        made = decoder_lzma_create(*decoder);
        break;
    case DecodeFamily::zstd:
        made = decoder_zstd_create(*decoder);
        break;
    }
    if (!made) {
        decoder_release(decoder);
        return nullptr;
    }
    return decoder;
}

void decoder_release(Decoder* decoder)
{
    if (decoder == nullptr) {
        return;
    }
    // Every family is released whatever this decoder's own is: the deflate and bzip2 ones test
    // their own flags and pointers and do nothing where none was opened.
    decoder_deflate_release(*decoder);
    decoder_bzip2_release(*decoder);
    decoder_lzma_release(*decoder);
    decoder_zstd_release(*decoder);
    delete decoder;
}

Status decoder_begin(Decoder& decoder, const DecodeEntry& entry)
{
    // Set before the family's begin, which may read it. What the last entry left is cleared here,
    // while the libraries and the allowed choice are kept.
    decoder.entry = entry;
    decoder.begun = true;
    decoder.started = false;
    decoder.state = DecodeState::going;
    decoder.library = {};
    decoder.why = {};
    decoder.taken_total = 0;
    Status status = status_ok;
    switch (decoder.family) {
    case DecodeFamily::stored:
        break;
    case DecodeFamily::deflate:
        status = decoder_deflate_begin(decoder);
        break;
    case DecodeFamily::bzip2:
        status = decoder_bzip2_begin(decoder);
        break;
    case DecodeFamily::lzma:
    case DecodeFamily::xz:
        status = decoder_lzma_begin(decoder);
        break;
    case DecodeFamily::zstd:
        status = decoder_zstd_begin(decoder);
        break;
    }
    if (!status.ok()) {
        // decoder_run then answers "no entry begun" and does not touch a library that failed to
        // start.
        decoder.begun = false;
    }
    return status;
}

// Stored data ends after its size when the records give one, else with the
// last of the data.
static DecodeStep copy_stored(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                              std::span<std::uint8_t> out)
{
    decoder.library = "copy";
    std::uint64_t size = decoder.entry.compressed_size;
    if (size == decode_size_unknown) {
        size = decoder.entry.uncompressed_size;
    }
    const bool sized = size != decode_size_unknown;
    std::size_t count = std::min(in.size(), out.size());
    if (sized) {
        // The difference cannot go below zero, as each call's count is clipped to it. With size
        // 10, 8 taken before, 5 bytes in and room for 4, the count is 2 and the entry ends, 3
        // bytes left untaken.
        count =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, size - decoder.taken_total));
    }
    // An empty span may hold a null pointer, which memcpy must not get even for no bytes.
    if (count > 0) {
        std::memcpy(out.data(), in.data(), count);
    }
    DecodeState state = DecodeState::wants_input;
    // A size of 0 ends at the first call with nothing moved. Without a size, the end needs both
    // in_ends and room for all of `in`; when `out` fills first, the state is going and the caller
    // comes again with more room.
    if (sized ? decoder.taken_total + count == size : in_ends && count == in.size()) {
        state = DecodeState::ended;
    } else if (count == out.size()) {
        state = DecodeState::going;
    }
    return DecodeStep{count, count, state, {}};
}

static DecodeStep run_family(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                             std::span<std::uint8_t> out)
{
    switch (decoder.family) {
    case DecodeFamily::stored:
        return copy_stored(decoder, in, in_ends, out);
    case DecodeFamily::deflate:
        return decoder_deflate_run(decoder, in, in_ends, out);
    case DecodeFamily::bzip2:
        return decoder_bzip2_run(decoder, in, out);
    case DecodeFamily::lzma:
    case DecodeFamily::xz:
        return decoder_lzma_run(decoder, in, in_ends, out);
    case DecodeFamily::zstd:
        return decoder_zstd_run(decoder, in, out);
    }
    return decoder_fail(decoder, "no such decoder", 0, 0);
}

DecodeStep decoder_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                       std::span<std::uint8_t> out)
{
    if (!decoder.begun) {
        return DecodeStep{0, 0, DecodeState::failed, "no entry begun"};
    }
    if (decoder.state != DecodeState::going) {
        return DecodeStep{0, 0, decoder.state, decoder.why};
    }
    if (out.empty()) {
        return decoder_fail(decoder, "no room for output", 0, 0);
    }
    DecodeStep step = run_family(decoder, in, in_ends, out);
    // Set after the run: decoder_deflate_run tries the whole-buffer way only while this is false.
    decoder.started = true;
    // What the contract promises, whatever a library did: no call that
    // neither moves nor ends, and never more than the spans hold.
    if (step.taken > in.size() || step.made > out.size()) {
        return decoder_fail(decoder, "the decoder overran its spans", 0, 0);
    }
    // Either would keep a caller looping: going without a byte moved, or a plea for input while
    // some is left, such as 7 of 10 bytes taken.
    if ((step.state == DecodeState::going && step.taken == 0 && step.made == 0) ||
        (step.state == DecodeState::wants_input && step.taken < in.size())) {
        step = decoder_fail(decoder, "the decoder made no progress", step.taken, step.made);
    }
    // Added after the run, since copy_stored counts from the total before it. wants_input is not
    // stored: the state stays going, so that the next call runs.
    decoder.taken_total += step.taken;
    if (step.state == DecodeState::ended) {
        decoder.state = DecodeState::ended;
    }
    return step;
}

std::string_view decoder_library(const Decoder& decoder)
{
    return decoder.library;
}

// The whole-buffer choice is read at an entry's first run, but ISA-L's in decoder_begin, so call
// this before decoder_begin for both to count.
void decoder_choose_inflate(Decoder& decoder, InflateLibraries allowed)
{
    decoder.allowed = allowed;
}
