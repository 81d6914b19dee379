/*
 * Keeps the run's one chosen character set and turns name fields from it into UTF-8. A choice
 * opens the converter first and marks the set as chosen only once that succeeds; conversions then
 * go either into one static buffer, overwritten by the next, or into a string of the caller's own.
 */
#include "names/name_charset.h"

#include "names/names.h"
#include "platform/charset.h"

#include <cerrno>
#include <string>

struct NameCharset {
    std::string name; // as given
    bool ascii_as_is; // a name of ASCII alone reads as it is
    std::uint8_t decoded[name_charset_longest];
};

static NameCharset names;

Status name_charset_choose(std::string_view name)
{
    // The earlier set goes first, so a failed choice leaves none chosen.
    name_charset_reset();
    const std::string given(name);
    // A NUL inside would leave iconv a shorter name than the one given.
    if (given.find('\0') != std::string::npos) {
        return Status{EINVAL};
    }
    const Status opened = charset_open(given.c_str(), name_code_point_plain);
    if (!opened.ok()) {
        return opened;
    }
    names.name = given;
    name_charset_is_chosen = true;
    names.ascii_as_is = charset_ascii_compatible();
    return status_ok;
}

std::string_view name_charset_chosen()
{
    return names.name;
}

static bool all_ascii(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x80) {
            return false;
        }
    }
    return true;
}

CharsetName name_charset_convert(std::span<const std::uint8_t> field, bool cut)
{
    // The flag matters because in a set such as UTF-16 bytes below 0x80 need not be ASCII
    // characters. The text returned here is `field` itself and lasts only as long as its bytes.
    if (names.ascii_as_is && all_ascii(field)) {
        return {field, false, name_printable(field)};
    }
    const CharsetConversion done =
        charset_to_utf8(field, cut, reinterpret_cast<char*>(names.decoded), sizeof names.decoded);
    return {std::span<const std::uint8_t>(names.decoded, done.written), done.replaced != 0,
            done.plain};
}

std::string name_charset_decode(std::span<const std::uint8_t> bytes)
{
    if (!name_charset_is_chosen) {
        return {};
    }
    // The three bytes for each byte of name_charset_longest, and four more: 2 bytes get 10.
    std::string decoded(3 * bytes.size() + 4, '\0');
    const CharsetConversion done = charset_to_utf8(bytes, false, decoded.data(), decoded.size());
    decoded.resize(done.written);
    return decoded;
}

void name_charset_reset()
{
    charset_close();
    names.name.clear();
    name_charset_is_chosen = false;
    names.ascii_as_is = false;
}
