/*
 * Decodes an archive's comment once and lets its forms work from that single reading.
 * archive_comment_read picks the decoding and records it; the text test and the shown line then
 * both get their characters through archive_comment_text, so they agree on them. The stored bytes
 * are only viewed, while text converted from a charset is kept in the record.
 */
#include "out/archive_comment.h"

#include "names/name_charset.h"
#include "names/names.h"

#include <string_view>

ArchiveComment archive_comment_read(std::span<const std::uint8_t> bytes)
{
    ArchiveComment comment{bytes, false, false, false, {}};
    if (name_charset_active()) {
        const CharsetName converted = name_charset_convert(bytes, false);
        comment.decoded.assign(reinterpret_cast<const char*>(converted.text.data()),
                               converted.text.size());
        comment.from_charset = comment.utf8 = true;
        comment.lost = converted.replaced;
        return comment;
    }
    comment.utf8 = name_utf8_valid(bytes);
    return comment;
}

// The result points into comment.decoded after a charset conversion, else into the caller's bytes,
// so it must not outlive them.
DecodedName archive_comment_text(const ArchiveComment& comment)
{
    if (comment.from_charset) {
        return DecodedName{
            {reinterpret_cast<const std::uint8_t*>(comment.decoded.data()), comment.decoded.size()},
            true};
    }
    return DecodedName{comment.bytes, comment.utf8};
}

bool archive_comment_is_text(const ArchiveComment& comment)
{
    // Replaced bytes are U+FFFD by now, which is no control character, so the walk below could not
    // tell.
    if (comment.lost) {
        return false;
    }
    const DecodedName text = archive_comment_text(comment);
    for (std::size_t at = 0; at < text.bytes.size();) {
        const DecodedStep step = decoded_name_step(text, at);
        const char32_t code = step.code_point;
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        if (step.invalid || (control && code != '\t' && code != '\n' && code != '\r')) {
            return false;
        }
        at += step.length;
    }
    return true;
}

std::string archive_comment_line(const ArchiveComment& comment)
{
    const DecodedName text = archive_comment_text(comment);
    const NameEncoding encoding = text.utf8 ? NameEncoding::utf8 : NameEncoding::cp437;
    const std::span<const std::uint8_t> bytes = text.bytes;
    std::string line = "comment: ";
    std::size_t left = comment_shown_most;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        // Line breaks are ASCII: they never stand inside a UTF-8 character.
        const std::span<const std::uint8_t> part = bytes.subspan(at, end - at);
        std::string shown(name_utf8_room(part.size(), encoding), '\0');
        std::size_t columns = 0;
        shown.resize(name_to_utf8(part, encoding, shown.data(), SIZE_MAX, &columns));
        // The pass without a limit measures the part: one of exactly `left` columns stays whole, a
        // wider one is written again, cut.
        if (columns > left) {
            shown.resize(name_to_utf8(part, encoding, shown.data(), left, &columns));
            return line + shown + "\u2026";
        }
        line += shown;
        left -= columns;
        if (end == bytes.size()) {
            return line;
        }
        at = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        // A shown break takes 2 columns: after 999 columns 1 is left, so the ellipsis ends the
        // line. A break at the very end still shows, followed by an empty last part.
        if (left < 2) {
            return line + "\u2026";
        }
        line += "\\n";
        left -= 2;
    }
}
