#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sheetcleave::imaging {

// A rectangle of a picture's pixels, half-open, x across and y down from its
// top-left corner.
struct PixelRect {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
    bool operator==(const PixelRect&) const = default;
};

// A JPEG cut to `kept`: the wanted rectangle widened outwards to whole MCUs
// (its left and top edges on MCU boundaries, its right and bottom ones too or
// on the picture's edges).
struct CroppedJpeg {
    std::vector<std::uint8_t> bytes;
    PixelRect kept;
};

// `jpeg` cut to the blocks that cover `wanted` without decoding it to pixels.
// Most pictures are cut by copying: the kept blocks' coded bits are copied as
// they are, and only the DC differences whose predecessor changes (a kept
// row's first MCU, one that began a restart interval) are coded again with the
// same table, so every kept pixel decodes as it did. That cut has no restart
// markers. DC categories an optimised table lacks are given codes in the room
// after its longest code, every code it had unchanged.
//
// What the copy does not take (progressive pictures, a picture in several
// scans, a needed DC category that a table with no room left cannot code) is
// cut by libjpeg-turbo from the blocks' coefficients instead (see
// cutCoefficients), to the same rectangle, a few times slower.
//
// Nothing for arithmetic-coded, lossless, hierarchical or 12-bit pictures,
// damaged data and a rectangle with no pixel of the picture. A rectangle that
// covers every MCU gives the picture as it is. Safe on any bytes; safe on
// several threads at once.
std::optional<CroppedJpeg> cropJpeg(std::span<const std::uint8_t> jpeg, const PixelRect& wanted);

}  // namespace sheetcleave::imaging
