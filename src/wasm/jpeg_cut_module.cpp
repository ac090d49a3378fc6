// The lossless JPEG cut's copy of coded blocks (imaging/jpeg_block_copy.hpp)
// as a WebAssembly module for the page's document worker, which has no
// libjpeg-turbo: page/src/imaging/jpeg-cut.ts is its one caller. The module
// imports nothing. The worker asks for room for the picture, writes it there,
// asks for the cut and reads the answer out of the module's memory before
// asking anything else.

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/jpeg_block_copy.hpp"

namespace {

std::vector<std::uint8_t> picture;
std::optional<sheetcleave::imaging::JpegCut> answer;

}  // namespace

extern "C" {

// Room for a picture of `length` bytes; its address.
__attribute__((export_name("picture_room"))) std::uint8_t* pictureRoom(std::uint32_t length) {
    answer.reset();
    picture.assign(length, 0);
    return picture.data();
}

// The picture cut to x0..x1, y0..y1; whether there is a cut.
__attribute__((export_name("cut"))) int cut(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    answer = sheetcleave::imaging::copyJpegBlocks(picture, {x0, y0, x1, y1}).cut;
    return answer ? 1 : 0;
}

__attribute__((export_name("cut_bytes"))) const std::uint8_t* cutBytes() { return answer ? answer->bytes.data() : nullptr; }

__attribute__((export_name("cut_length"))) std::uint32_t cutLength() {
    return answer ? static_cast<std::uint32_t>(answer->bytes.size()) : 0;
}

// The rectangle the cut keeps: x0, y0, x1, y1.
__attribute__((export_name("cut_kept"))) const std::uint32_t* cutKept() {
    return answer ? &answer->kept.x0 : nullptr;
}

// Lets the picture and the answer go; the walks of the last few pictures stay.
__attribute__((export_name("release"))) void release() {
    answer.reset();
    std::vector<std::uint8_t>().swap(picture);
}
}
