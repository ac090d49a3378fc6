#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/jpeg_block_copy.hpp"

namespace sheetcleave::imaging {

// `jpeg` cut to `kept` through libjpeg-turbo: every block's coefficients are
// read (a progressive picture's from all its scans) and the kept ones written
// again as they were, into one sequential scan with Huffman tables made for
// them. Nothing is decoded to pixels, so every kept pixel decodes as it did.
// Slower than cutJpeg's copy of coded bits (the whole picture is read each
// time), it takes what that copy cannot: progressive pictures, several scans,
// a DC table with no room for a cut's new differences.
//
// `kept` is the rectangle cutJpeg keeps: x0 and y0 on MCU boundaries, x1 and
// y1 on MCU boundaries or the picture's edges. Nothing for arithmetic coding,
// what libjpeg-turbo does not read (lossless, hierarchical, 12-bit), data it
// warns about (damaged, cut short), a picture of more samples than the
// picture road decodes, and a rectangle it cannot keep as asked. Safe on any
// bytes; safe on several threads at once.
std::optional<std::vector<std::uint8_t>> cutCoefficients(std::span<const std::uint8_t> jpeg, const PixelRect& kept);

}  // namespace sheetcleave::imaging
