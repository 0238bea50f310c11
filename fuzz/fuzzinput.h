// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>

#include <array>

// What one fuzz input means: its first byte picks a small region, the rest
// is the content of a picture file. Every input is loaded twice, once for
// the largest usual screen and once for that small region, so that both the
// clipped and the whole-picture paths of the decoders are exercised.
namespace lumenaro::fuzz {

inline constexpr QSize ScreenRegion{1920, 1080};

inline QSize smallRegion(unsigned char selector)
{
    // Thin strips, single pixels, odd sizes around block and byte
    // boundaries, and the browser's preview.
    static constexpr std::array<QSize, 16> regions{{
        {1, 1}, {2, 3}, {7, 5}, {8, 8}, {9, 17}, {15, 1}, {1, 33}, {16, 16},
        {17, 9}, {31, 31}, {33, 65}, {64, 48}, {1920, 1}, {1, 1080}, {127, 3}, {465, 427}}};
    return regions[selector % regions.size()];
}

} // namespace lumenaro::fuzz
