#include "platform/charset.h"

#include "platform/utf8.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iconv.h>

// What iconv made of a few bytes from the initial state, before any flush.
enum class ProbeKind : std::uint8_t {
    unknown,   // not asked yet
    character, // all of them, as the UTF-8 in the probe
    lead,      // the start of a longer sequence
    invalid,   // not valid where the first one stands
    other,     // anything else: held back, longer, or only partly taken
};

// A table entry: what a byte, or a lead byte and the one after it, read as.
// Eight bytes, its UTF-8 first: a character is copied as one word.
struct Probe {
    char utf8[4];
    std::uint8_t length;
    std::uint8_t used; // a character's bytes in the name
    ProbeKind kind;
    bool plain; // a character that the caller's rule holds shown as it is
};
static_assert(sizeof(Probe) == 8 && offsetof(Probe, utf8) == 0);

// Bytes from 0x80 up, alone.
constexpr std::size_t high_bytes = 128;

struct Charset {
    iconv_t conversion;
    bool open;
    bool ascii_compatible;
    // ASCII is ASCII and every high byte alone, from the initial state,
    // reads as a character, a lead byte or an invalid one, nothing held
    // back: the tables below stand for iconv, but for names with a sequence
    // of more than two bytes, which go to iconv whole.
    bool by_table;
    CharsetPlain plain;
    bool ascii_plain[0x80];
    Probe singles[high_bytes];
    // What the byte at a place in a name reads as, by it and the byte after
    // it: a character of one byte or of both, a byte lost alone, or other.
    // Filled as pairs turn up: a run meets few of them, and the pages of
    // the rest are never touched.
    Probe steps[256][256];
    bool steps_filled; // since they were last cleared
};

static Charset charset;

static const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);
static const std::size_t conversion_failed = static_cast<std::size_t>(-1);

// iconv gives code points, which are made UTF-8 here: glibc's own UTF-8
// passes values past U+10FFFF, its UTF-32 refuses them as invalid input.
constexpr const char* code_points = "UTF-32LE";

static void reset_state()
{
    iconv(charset.conversion, nullptr, nullptr, nullptr, nullptr);
}

// iconv takes its input through a pointer to non-const; it only reads it.
static char* input_of(const std::uint8_t* bytes)
{
    return const_cast<char*>(reinterpret_cast<const char*>(bytes));
}

static char32_t code_point_at(const char* utf32)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf32);
    return static_cast<char32_t>(bytes[0]) | static_cast<char32_t>(bytes[1]) << 8 |
           static_cast<char32_t>(bytes[2]) << 16 | static_cast<char32_t>(bytes[3]) << 24;
}

static bool scalar_value(char32_t code_point)
{
    return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

// Asks iconv about `count` bytes from the initial state. A character that
// comes out only on the flush is held back for what may follow it (sets
// that join a letter and its accent): other.
static Probe probe(const std::uint8_t* bytes, std::size_t count)
{
    reset_state();
    char* in = input_of(bytes);
    std::size_t in_left = count;
    char points[4 * 4];
    char* out = points;
    std::size_t out_left = sizeof points;
    Probe found{{}, 0, 0, ProbeKind::other, false};
    if (iconv(charset.conversion, &in, &in_left, &out, &out_left) == conversion_failed) {
        if (errno == EINVAL) {
            found.kind = ProbeKind::lead;
        } else if (errno == EILSEQ && in_left == count) {
            found.kind = ProbeKind::invalid;
        }
        return found;
    }
    std::size_t length = 0;
    char utf8[4 * 4];
    bool plain = charset.plain != nullptr;
    for (const char* point = points; point < out; point += 4) {
        const char32_t code_point = code_point_at(point);
        if (!scalar_value(code_point)) {
            return found;
        }
        length += utf8_encode(code_point, utf8 + length);
        plain = plain && charset.plain(code_point);
    }
    if (length != 0 && length <= sizeof found.utf8) {
        found.kind = ProbeKind::character;
        found.used = static_cast<std::uint8_t>(count);
        found.plain = plain;
        found.length = static_cast<std::uint8_t>(length);
        std::memcpy(found.utf8, utf8, length);
    }
    return found;
}

// A set with shift states would show here too: an ESC or a shift byte alone
// is incomplete, and one that moves ASCII's places gives another character.
static bool ascii_reads_as_itself()
{
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        const std::uint8_t alone = static_cast<std::uint8_t>(byte);
        const Probe found = probe(&alone, 1);
        if (found.kind != ProbeKind::character || found.length != 1 ||
            static_cast<std::uint8_t>(found.utf8[0]) != alone) {
            return false;
        }
    }
    return true;
}

// Fills the table of high bytes; false when a byte reads as none of a
// character, a lead byte or an invalid one.
static bool singles_fill()
{
    for (std::size_t index = 0; index < high_bytes; ++index) {
        const std::uint8_t byte = static_cast<std::uint8_t>(0x80 + index);
        charset.singles[index] = probe(&byte, 1);
        if (charset.singles[index].kind == ProbeKind::other) {
            return false;
        }
    }
    return true;
}

// glibc's iconv_open drops every character of a name but letters, digits
// and "_-.,:/", and takes what is left empty for the locale's own set: a
// name must have a letter or digit to name a set at all. "/" starts iconv's
// suffixes ("//IGNORE"), which change what a conversion does.
static bool plausible_name(const char* name)
{
    bool letter_or_digit = false;
    for (const char* at = name; *at != '\0'; ++at) {
        if (*at == '/') {
            return false;
        }
        letter_or_digit = letter_or_digit || (*at >= '0' && *at <= '9') ||
                          (*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z');
    }
    return letter_or_digit;
}

Status charset_open(const char* name, CharsetPlain plain)
{
    charset_close();
    if (!plausible_name(name)) {
        return Status{EINVAL};
    }
    const iconv_t conversion = iconv_open(code_points, name);
    if (conversion == no_conversion) {
        return Status{errno};
    }
    charset.conversion = conversion;
    charset.open = true;
    charset.plain = plain;
    for (char32_t byte = 0; byte < 0x80; ++byte) {
        charset.ascii_plain[byte] = plain != nullptr && plain(byte);
    }
    charset.ascii_compatible = ascii_reads_as_itself();
    charset.by_table = charset.ascii_compatible && singles_fill();
    if (charset.steps_filled) {
        // What another set's pairs read as.
        std::memset(charset.steps, 0, sizeof charset.steps);
        charset.steps_filled = false;
    }
    return status_ok;
}

bool charset_is_open()
{
    return charset.open;
}

bool charset_ascii_compatible()
{
    return charset.open && charset.ascii_compatible;
}

// Where a conversion stands: the output so far, and what it lost.
struct Passage {
    char* out;
    std::size_t room;
    std::size_t written;
    CharsetConversion* done;
    bool plain; // every character so far
};

// Appends `count` bytes of UTF-8; false when they do not fit.
static bool put(Passage& passage, const char* utf8, std::size_t count)
{
    if (passage.room - passage.written < count) {
        passage.done->out_full = true;
        return false;
    }
    std::memcpy(passage.out + passage.written, utf8, count);
    passage.written += count;
    return true;
}

static bool put_replacement(Passage& passage)
{
    static constexpr char replacement[] = {'\xEF', '\xBF', '\xBD'};
    ++passage.done->replaced;
    passage.plain = false;
    return put(passage, replacement, sizeof replacement);
}

// Appends the code points iconv wrote to `points` up to `end`; false when
// one does not fit.
static bool put_code_points(Passage& passage, const char* points, const char* end)
{
    for (const char* point = points; point < end; point += 4) {
        const char32_t code_point = code_point_at(point);
        if (!scalar_value(code_point)) {
            if (!put_replacement(passage)) {
                return false;
            }
            continue;
        }
        char utf8[4];
        if (!put(passage, utf8, utf8_encode(code_point, utf8))) {
            return false;
        }
    }
    return true;
}

// The step for `lead` before `next`, asked the first time they turn up.
[[gnu::noinline]] static const Probe& step_fill(std::uint8_t lead, std::uint8_t next)
{
    Probe& step = charset.steps[lead][next];
    charset.steps_filled = true;
    if (lead < 0x80) {
        step = {{static_cast<char>(lead)}, 1, 1, ProbeKind::character, charset.ascii_plain[lead]};
        return step;
    }
    const Probe& single = charset.singles[lead - 0x80];
    if (single.kind != ProbeKind::lead) {
        step = single;
        return step;
    }
    const std::uint8_t pair[2] = {lead, next};
    const Probe found = probe(pair, 2);
    // A lead byte before a byte it does not go with is lost alone; a longer
    // sequence is iconv's.
    if (found.kind == ProbeKind::character || found.kind == ProbeKind::invalid) {
        step = found;
    } else {
        step = {{}, 0, 0, ProbeKind::other, false};
    }
    return step;
}

// The conversion by the tables; false when the name holds what they do not
// know (a sequence of more than two bytes), for iconv to convert instead.
// The output's place is kept in locals, which the bytes written cannot
// alias; the passage is brought up to date around the rare steps.
static bool convert_by_table(std::span<const std::uint8_t> bytes, bool cut, Passage& passage)
{
    char* const out = passage.out;
    const std::size_t room = passage.room;
    std::size_t written = passage.written;
    bool plain = passage.plain;
    const std::uint8_t* const in = bytes.data();
    const std::size_t count = bytes.size();
    std::size_t at = 0;
    while (at < count) {
        const std::uint8_t lead = in[at];
        const std::uint8_t next = at + 1 < count ? in[at + 1] : 0;
        // The last byte reads alone: ASCII's step is the same before any.
        const Probe* entry = at + 1 < count || lead < 0x80 ? &charset.steps[lead][next]
                                                           : &charset.singles[lead - 0x80];
        if (entry->kind == ProbeKind::unknown) {
            entry = &step_fill(lead, next);
        }
        if (entry->kind == ProbeKind::character) {
            // The whole entry at once where there is room: one word, its
            // UTF-8 first, the bytes past it written over next.
            if (room - written >= sizeof *entry) {
                std::memcpy(out + written, entry, sizeof *entry);
            } else if (room - written >= entry->length) {
                std::memcpy(out + written, entry->utf8, entry->length);
            } else {
                passage.done->out_full = true;
                break;
            }
            written += entry->length;
            plain &= entry->plain;
            // A branch, not an addition of entry->used: the next byte's
            // place is then guessed ahead of the load of this one's entry.
            if (entry->used == 2) {
                at += 2;
            } else {
                ++at;
            }
            continue;
        }
        if (entry->kind == ProbeKind::other) {
            return false;
        }
        if (entry->kind == ProbeKind::lead && cut) {
            // The name ends inside a sequence.
            break;
        }
        // An invalid byte, or a lead byte that ends a whole name.
        passage.written = written;
        if (!put_replacement(passage)) {
            return true;
        }
        written = passage.written;
        plain = false;
        ++at;
    }
    passage.written = written;
    passage.plain = plain;
    return true;
}

// Whether iconv, failing for `why`, stopped on the byte that is lost. Most
// converters stop on the first byte of what they cannot read; some (glibc's
// UHC) stop past it, on the next character or at the end. In a set that the
// tables may read a character reads the same alone, so that a probe tells
// which; in any other the byte is taken for lost.
static bool lost_byte_ahead(int why, char* in, std::size_t in_left)
{
    if (in_left == 0) {
        return false;
    }
    if (why != EILSEQ || !charset.by_table) {
        return true;
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(in);
    return probe(at, in_left < 4 ? in_left : 4).kind == ProbeKind::invalid;
}

// The conversion by iconv over the whole name, a bufferful of code points
// at a time.
static void convert_by_iconv(std::span<const std::uint8_t> bytes, bool cut, Passage& passage)
{
    reset_state();
    char* in = input_of(bytes.data());
    std::size_t in_left = bytes.size();
    char points[4 * 256];
    for (;;) {
        char* out = points;
        std::size_t out_left = sizeof points;
        // With all the input taken, the last call asks for what a set with
        // shift states may owe to return to its initial one.
        const bool last = in_left == 0;
        const std::size_t result =
            last ? iconv(charset.conversion, nullptr, nullptr, &out, &out_left)
                 : iconv(charset.conversion, &in, &in_left, &out, &out_left);
        const int why = result == conversion_failed ? errno : 0;
        if (!put_code_points(passage, points, out) || last) {
            return;
        }
        if (result != conversion_failed || why == E2BIG) {
            continue;
        }
        if (why == EINVAL && cut) {
            // The bytes end inside a sequence that was valid so far.
            in_left = 0;
            continue;
        }
        // EILSEQ, or EINVAL at the end of a whole name: one byte is lost,
        // and the conversion goes on after it. A character held back for an
        // accent that did not come goes out first.
        out = points;
        out_left = sizeof points;
        iconv(charset.conversion, nullptr, nullptr, &out, &out_left);
        if (!put_code_points(passage, points, out) || !put_replacement(passage)) {
            return;
        }
        if (lost_byte_ahead(why, in, in_left)) {
            ++in;
            --in_left;
        }
    }
}

CharsetConversion charset_to_utf8(std::span<const std::uint8_t> bytes, bool cut, char* out,
                                  std::size_t room)
{
    CharsetConversion done{0, 0, false, false};
    if (!charset.open) {
        return done;
    }
    Passage passage{out, room, 0, &done, charset.plain != nullptr};
    if (!charset.by_table || !convert_by_table(bytes, cut, passage)) {
        done = CharsetConversion{0, 0, false, false};
        passage = Passage{out, room, 0, &done, false};
        convert_by_iconv(bytes, cut, passage);
    }
    done.written = passage.written;
    done.plain = passage.plain;
    return done;
}

CharsetConversion charset_to_utf8_by_iconv(std::span<const std::uint8_t> bytes, bool cut, char* out,
                                           std::size_t room)
{
    CharsetConversion done{0, 0, false, false};
    if (!charset.open) {
        return done;
    }
    Passage passage{out, room, 0, &done, false};
    convert_by_iconv(bytes, cut, passage);
    done.written = passage.written;
    return done;
}

bool charset_by_table()
{
    return charset.open && charset.by_table;
}

void charset_close()
{
    if (charset.open) {
        iconv_close(charset.conversion);
        charset.open = false;
        charset.by_table = false;
    }
}
