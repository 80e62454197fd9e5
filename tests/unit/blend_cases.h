// Exact bytes of blending one pixel over another, shared by the unit tests and
// the build that lets the compiler use fused multiply-adds.
#pragma once

#include <string>

#include "base/base_types.h"

// A pixel from its four bytes in memory order; byte 3 is alpha.
constexpr u32 pixel(u32 b0, u32 b1, u32 b2, u32 b3)
{
    return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

// "(b0, b1, b2, b3)", so that a failed comparison shows the bytes.
inline std::string pixel_text(u32 p)
{
    return "(" + std::to_string(p & 0xFF) + ", " + std::to_string(p >> 8 & 0xFF) + ", " +
           std::to_string(p >> 16 & 0xFF) + ", " + std::to_string(p >> 24) + ")";
}

struct BlendCase {
    const char *what;
    u32 source, destination, expected;
};

constexpr BlendCase BLEND_CASES[] = {
    {"half alpha over opaque", pixel(200, 100, 0, 128), pixel(0, 0, 255, 255), pixel(100, 50, 126, 255)},
    {"half alpha over half alpha", pixel(200, 100, 0, 128), pixel(0, 0, 255, 128), pixel(133, 66, 84, 191)},
    {"faded card over opaque", pixel(200, 100, 0, 102), pixel(0, 0, 255, 255), pixel(80, 40, 153, 255)},
    {"opaque source replaces", pixel(10, 20, 30, 255), pixel(1, 2, 3, 128), pixel(10, 20, 30, 255)},
    {"empty destination takes the source", pixel(10, 20, 30, 77), pixel(1, 2, 3, 0), pixel(10, 20, 30, 77)},
    {"transparent source keeps the destination", pixel(10, 20, 30, 0), pixel(1, 2, 3, 200), pixel(1, 2, 3, 200)},
    {"transparent source over empty destination", pixel(10, 20, 30, 0), pixel(1, 2, 3, 0), pixel(10, 20, 30, 0)},
    // Fusing a multiply and an add changes the bytes of the next two, so they
    // guard the build flags as well as the arithmetic.
    {"low alpha over opaque", pixel(1, 2, 3, 65), pixel(103, 206, 105, 255), pixel(77, 154, 79, 255)},
    {"white over white stays white", pixel(255, 255, 255, 1), pixel(255, 255, 255, 62), pixel(255, 255, 255, 62)},
    // Needs the result's alpha in 64 bits: in 32 bits the colour drops to 220.
    {"faint grey over faint grey", pixel(221, 221, 221, 3), pixel(221, 221, 221, 15), pixel(221, 221, 221, 17)},
};
