#pragma once

#include <optional>
#include <span>

#include "imaging/jpeg_block_copy.hpp"

namespace sheetcleave::imaging {

// `jpeg` cut to the blocks that cover `wanted` without decoding it to pixels:
// by copying the coded blocks where the copy takes the picture (see
// copyJpegBlocks), and otherwise (progressive pictures, a picture in several
// scans, a DC table with no room left) by libjpeg-turbo from the blocks'
// coefficients (see cutCoefficients), to the same rectangle, a few times
// slower.
//
// Nothing for arithmetic-coded, lossless, hierarchical or 12-bit pictures,
// damaged data and a rectangle with no pixel of the picture. A rectangle that
// covers every MCU gives the picture as it is. Safe on any bytes; safe on
// several threads at once.
std::optional<JpegCut> cutJpeg(std::span<const std::uint8_t> jpeg, const PixelRect& wanted);

}  // namespace sheetcleave::imaging
