/*
 * Judges a symbolic link by counting directory depth over its name and target as text, without
 * touching a file system. Target bytes come by two routes: on a stream, check_link_hold copies
 * candidates into the run's state as they pass, and check_link_target later finds them by local
 * header offset; otherwise it reads and decodes the entry from the source. The hold must therefore
 * run before the lookup on a stream.
 */
#include "check/check_links.h"

#include "zip/decode.h"
#include "zip/local_header.h"
#include "zip/methods.h"

#include <algorithm>
#include <vector>

std::string_view check_link_reason(std::span<const std::uint8_t> name,
                                   std::span<const std::uint8_t> target)
{
    if (target.empty()) {
        return {};
    }
    const auto separator = [](std::uint8_t byte) { return byte == '/' || byte == '\\'; };
    // Setting bit 0x20 folds an ASCII capital to its small letter, so "C:" (0x43 to 0x63) and "c:"
    // both count as a drive.
    const bool letter = (target[0] | 0x20) >= 'a' && (target[0] | 0x20) <= 'z';
    if (separator(target[0]) || (target.size() >= 2 && letter && target[1] == ':')) {
        return "is absolute";
    }
    // The link's own directory, then the target's steps from there.
    std::int64_t depth = 0;
    const auto walk = [&](std::span<const std::uint8_t> path, bool last_is_name) {
        std::size_t start = 0;
        // Running to path.size() inclusive makes the end act as a separator, so the last part is
        // counted too.
        for (std::size_t at = 0; at <= path.size(); ++at) {
            if (at < path.size() && !separator(path[at])) {
                continue;
            }
            const std::span<const std::uint8_t> part = path.subspan(start, at - start);
            start = at + 1;
            // The name's last part is the link itself, not a directory: "a/b/link" starts the
            // target at depth 2.
            if (last_is_name && at == path.size()) {
                break;
            }
            if (part.size() == 2 && part[0] == '.' && part[1] == '.') {
                --depth;
            } else if (!part.empty() && !(part.size() == 1 && part[0] == '.')) {
                ++depth;
            }
            // Tested after every step, since a path may climb out and come back. From depth 2,
            // "../../x" goes 1, 0, 1 and stays inside; "../../../x" reaches -1.
            if (depth < 0) {
                return false;
            }
        }
        return true;
    };
    walk(name, true);
    return walk(target, false) ? std::string_view{} : "leaves the archive's tree";
}

void check_link_hold(CheckState& sink, const EntryFacts& facts)
{
    const Reader& reader = *sink.reader;
    const std::uint64_t size = facts.compressed_size;
    // The data must lie wholly in the buffer, and the test against base must precede the unsigned
    // subtraction below. With base 1000 and end 500, 80 bytes at 1400 end at 1480 and are copied
    // from index 400.
    if (facts.method != method_stored || size == 0 || size > check_link_target_most ||
        sink.held_link_bytes + size > check_link_held_most || facts.data_offset < reader.base ||
        facts.data_offset + size > reader.base + reader.end) {
        return;
    }
    const std::uint8_t* data = reader.buffer + (facts.data_offset - reader.base);
    sink.held_links.push_back(HeldLinkTarget{facts.header_offset, std::string(data, data + size)});
    sink.held_link_bytes += size;
}

// The data of a stored or deflated entry, at most check_link_target_most
// bytes of it decoded.
static bool decode_target(std::uint16_t method, std::span<const std::uint8_t> data,
                          std::string* target)
{
    if (method == method_stored) {
        target->assign(data.begin(), data.end());
        return true;
    }
    Decoder* decoder = decoder_create(method);
    if (decoder == nullptr) {
        return false;
    }
    // This fixed buffer bounds the output whatever size the record claims; a decode that has not
    // ended within it yields no target.
    std::uint8_t out[check_link_target_most];
    bool decoded = decoder_begin(*decoder, DecodeEntry{0, data.size(), decode_size_unknown}).ok();
    DecodeStep step{};
    if (decoded) {
        step = decoder_run(*decoder, data, true, out);
        decoded = step.state == DecodeState::ended;
    }
    decoder_release(decoder);
    if (decoded) {
        target->assign(out, out + step.made);
    }
    return decoded;
}

bool check_link_target(CheckState& sink, const CentralRecord& record, std::uint64_t offset,
                       std::string* target)
{
    if (sink.reader->source.stream) {
        for (const HeldLinkTarget& held : sink.held_links) {
            if (held.offset == offset) {
                *target = held.target;
                return true;
            }
        }
        return false;
    }
    // Checked before the allocation below, so a record's sizes cannot ask for more than 8192
    // bytes.
    if ((record.method != method_stored && record.method != method_deflated) ||
        record.uncompressed_size > check_link_target_most ||
        record.compressed_size > 2 * check_link_target_most) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    LocalRead read;
    if (!local_header_read_at(sink.reader->source, offset, bytes, &read)) {
        return false;
    }
    // The lengths come from the local header, whose extra field may differ in length from the
    // central record's.
    const std::uint64_t at = offset + local_header_bytes + read.name.size() + read.extra.size();
    std::vector<std::uint8_t> data(record.compressed_size);
    ByteSource file = sink.reader->source;
    if (source_read_fully_at(file, at, data.data(), static_cast<std::uint32_t>(data.size())) !=
        data.size()) {
        return false;
    }
    return decode_target(record.method, data, target);
}
