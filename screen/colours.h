// Colour settings: the one ColourSet of three slots from which every drawn
// cell takes its attribute (the standard slot). Only set_colours and
// swap_colours change it; the text screen and the regions read it.
#pragma once

#include "runtime/text.h"

#include <cstdint>

// A cell's attribute: bits 0-2 foreground (blue, green, red), bit 3 bright,
// bits 4-6 background, bit 7 blink.
using ColourAttribute = std::uint8_t;

struct ColourSet {
    ColourAttribute standard;
    ColourAttribute enhanced;
    ColourAttribute third;
};

// Stores the valid words of a specification such as "bg+/b,n/bg" into the
// slots in order; "" (or blanks only) restores 0x07, 0x70, 0x07.
void set_colours(const Text& specification);

// The attribute of one colour word, or -1 when it is empty or invalid.
std::int16_t parse_colour_pair(const Text& word);

// Exchanges standard and enhanced.
void swap_colours();

// The current slots.
ColourSet colour_set();
