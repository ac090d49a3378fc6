// libFuzzer target over the lossless JPEG cut, both roads: the copy of coded
// blocks (which the page's worker runs as WebAssembly) and libjpeg-turbo's
// coefficients behind it. The first 8 bytes are the wanted rectangle (four
// 16-bit edges), the rest is the JPEG. Any bytes must give no cut, or a cut
// that keeps a rectangle over the wanted one and is a whole JPEG; the same
// cut asked again (its walk then kept) must give the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/jpeg_crop.hpp"

namespace {

std::uint32_t edge(const std::uint8_t* at) { return (std::uint32_t{at[0]} << 8) | at[1]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sheetcleave::imaging;
    if (size < 8) return 0;
    const PixelRect wanted{edge(data), edge(data + 2), edge(data + 4), edge(data + 6)};
    const std::span<const std::uint8_t> jpeg(data + 8, size - 8);
    const BlockCopy copied = copyJpegBlocks(jpeg, wanted);
    const auto cut = cutJpeg(jpeg, wanted);
    if (copied.cut && !cut) std::abort();
    if (!cut) return 0;
    if (!copied.kept || cut->kept != *copied.kept) std::abort();
    const PixelRect& kept = cut->kept;
    if (kept.x0 >= kept.x1 || kept.y0 >= kept.y1 || kept.x0 > wanted.x0 || kept.y0 > wanted.y0) std::abort();
    const std::vector<std::uint8_t>& bytes = cut->bytes;
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8) std::abort();
    if (copied.cut && (copied.cut->bytes != bytes || copyJpegBlocks(jpeg, wanted).cut->bytes != bytes)) std::abort();
    return 0;
}
