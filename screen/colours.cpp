/*
 * Turns a colour specification into attribute bytes and keeps the current three in one file-wide
 * set. set_colours cuts the text at its commas and gives each word to parse_colour_pair, whose
 * result goes into the slot of the same position. swap_colours lets drawing code reach the
 * enhanced slot through the standard one, and a second call puts them back.
 */
#include "screen/colours.h"

#include "runtime/text_ops.h"

static constexpr ColourSet default_colours = {0x07, 0x70, 0x07};

static ColourSet colours = default_colours;

// Longest colour word that is looked at; with this many letters the running
// sum stays below 128 and the foreground sum below 256.
constexpr std::uint16_t colour_word_limit = 10;
// At most this many characters after a comma are taken as the rest.
constexpr std::uint16_t colour_rest_limit = 250;

void set_colours(const Text& specification)
{
    Text rest = trim_both(specification);
    std::uint16_t length = text_length(rest);
    if (length == 0) {
        colours = default_colours;
        return;
    }
    static constexpr Text comma = {","};
    ColourAttribute* slots[] = {&colours.standard, &colours.enhanced, &colours.third};
    unsigned slot = 0;
    while (length > 0) {
        std::uint16_t comma_at = position_of(comma, rest);
        Text word;
        if (comma_at == 0) {
            word = left_part(rest, colour_word_limit);
            length = 0;
        } else {
            word = left_part(left_part(rest, comma_at - 1), colour_word_limit);
            rest = substring(rest, static_cast<std::int16_t>(comma_at + 1), colour_rest_limit);
            length = text_length(rest);
        }
        if (text_length(word) > 0) {
            std::int16_t attribute = parse_colour_pair(word);
            // -1 has to be ruled out before the mask, which would turn it into 0xFF. The mask also
            // drops the part of a large background sum that does not fit the byte.
            if (attribute != -1 && slot < 3) {
                *slots[slot] = static_cast<ColourAttribute>(attribute & 0xFF);
            }
        }
        // An empty or invalid word still uses up its slot: "w/n,,n/w" leaves enhanced as it was
        // and sets third.
        ++slot;
    }
}

// Letters add up in `running`; a slash moves the sum to the foreground, and what follows is the
// background. For "bg+/b" the foreground is 1 + 2 + 8 = 11 and the background 1, giving 1 * 16 +
// 11 = 0x1B. Without a slash the sum counts as background: "w" gives 0x70.
std::int16_t parse_colour_pair(const Text& word)
{
    Text letters = upper_case(left_part(trim_leading(word), colour_word_limit));
    std::uint16_t length = text_length(letters);
    if (length == 0) {
        return -1;
    }
    std::int16_t running = 0;
    std::int16_t foreground = 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        switch (letters.chars[i]) {
        case ' ':
        case '\t':
        case '\f':
            break;
        case 'N':
            running = 0;
            break;
        case 'U':
        case 'B':
            running += 1;
            break;
        case 'G':
            running += 2;
            break;
        case 'R':
            running += 4;
            break;
        case 'W':
            running += 7;
            break;
        case '+':
            running += 8;
            break;
        case '*':
            // Blink is added once, however many stars the word holds.
            if (foreground < 128) {
                foreground += 128;
            }
            break;
        case '/':
            foreground += running;
            running = 0;
            break;
        default:
            return -1;
        }
    }
    return static_cast<std::int16_t>(running * 16 + foreground);
}

void swap_colours()
{
    ColourAttribute standard = colours.standard;
    colours.standard = colours.enhanced;
    colours.enhanced = standard;
}

ColourSet colour_set()
{
    return colours;
}
