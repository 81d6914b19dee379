// Screen regions: frames and lines, clearing, one-row scrolling and the one
// stack of saved rectangles, whose blocks come from the memory service. The
// main flow saves and restores, draws the frame; the viewer clears and scrolls.
#pragma once

#include <cstdint>

void draw_box(std::uint16_t style, std::uint16_t clear, std::uint16_t right,
              std::uint16_t bottom, std::uint16_t left, std::uint16_t top);
void scroll_region(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                   std::uint16_t right, std::uint16_t direction);
void save_region(std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                 std::uint16_t right);
// Run-time error 278 when nothing is saved.
void restore_region();
