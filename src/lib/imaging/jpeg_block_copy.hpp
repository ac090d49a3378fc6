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
struct JpegCut {
    std::vector<std::uint8_t> bytes;
    PixelRect kept;
};

// What the copy of coded blocks makes of a cut. `kept` is the rectangle any
// lossless cut of the picture to the wanted one keeps; nothing for bytes
// that are not a JPEG whose frame this reads, and a rectangle with no pixel
// of the picture. `cut` is the copy, when it takes the picture.
struct BlockCopy {
    std::optional<PixelRect> kept;
    std::optional<JpegCut> cut;
};

// `jpeg` cut to the blocks that cover `wanted` by copying the kept blocks'
// coded bits as they are: only the DC differences whose predecessor changes
// (a kept row's first MCU, one that began a restart interval) are coded
// again with the same table, so every kept pixel decodes as it did. The cut
// has no restart markers. DC categories an optimised table lacks are given
// codes in the room after its longest code, every code it had unchanged.
//
// No `cut` for what the copy does not take: progressive, arithmetic-coded,
// lossless, hierarchical and 12-bit pictures, a picture in several scans, a
// needed DC category that a table with no room left cannot code, damaged
// data. A rectangle that covers every MCU gives the picture as it is.
//
// Needs nothing but the C++ library, so the page's worker runs the same code
// compiled to WebAssembly. Safe on any bytes; safe on several threads at once
// (the last few pictures' walks are shared).
BlockCopy copyJpegBlocks(std::span<const std::uint8_t> jpeg, const PixelRect& wanted);

}  // namespace sheetcleave::imaging
