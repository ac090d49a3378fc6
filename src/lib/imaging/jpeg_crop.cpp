/*
 * Tries the copy of coded blocks first and falls back on the slower coefficients only where that
 * copy names a rectangle but gives no cut.
 */
#include "imaging/jpeg_crop.hpp"

#include <utility>

#include "imaging/jpeg_coefficient_cut.hpp"

namespace sheetcleave::imaging {

std::optional<JpegCut> cutJpeg(std::span<const std::uint8_t> jpeg, const PixelRect& wanted) {
    BlockCopy copied = copyJpegBlocks(jpeg, wanted);
    // With no rectangle either, the picture is refused and the empty cut goes back.
    if (copied.cut || !copied.kept) return std::move(copied.cut);
    std::optional<std::vector<std::uint8_t>> recoded = cutCoefficients(jpeg, *copied.kept);
    if (!recoded) return std::nullopt;
    return JpegCut{std::move(*recoded), *copied.kept};
}

}  // namespace sheetcleave::imaging
