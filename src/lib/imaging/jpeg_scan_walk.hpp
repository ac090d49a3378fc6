#pragma once

// The walk over a JPEG's one sequential scan that the lossless cut copies
// from: the scan's bits without stuffing and restart markers, and where every
// block's coded bits lie, found symbol by symbol (no dequantising, no inverse
// DCT).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/jpeg_huffman.hpp"

namespace sheetcleave::imaging::coding {

constexpr std::uint8_t kEoi = 0xd9;
constexpr std::uint8_t kRst0 = 0xd0;
constexpr std::uint8_t kRst7 = 0xd7;

// A component of the frame and, once the scan names them, its tables and its
// blocks in each MCU.
struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    const Huffman* dc = nullptr;
    const Huffman* ac = nullptr;
    int blocks = 1;
};

// Spare zero bytes after the scan's bits: a block's bits end at most 27 + 63 *
// 26 bits from where it starts, and the reader looks 8 bytes ahead, so a walk
// that checks its place after every block never reads past them.
constexpr std::size_t kSpareBytes = 512;

struct Unstuffed {
    std::vector<std::uint8_t> bits;
    std::vector<std::size_t> intervals{0};
    std::size_t endBits = 0;
};

// The scan's bits without stuffing and restart markers; nothing when it ends
// in anything but EOI (a second scan, DNL) or its markers are out of order.
std::optional<Unstuffed> unstuff(std::span<const std::uint8_t> jpeg, std::size_t from);

struct Blocks {
    std::vector<std::uint32_t> mcuStart;
    std::vector<std::int32_t> dc;
    std::vector<std::uint32_t> acFrom;
    std::vector<std::uint16_t> acLength;
};

// Every block of the first `rows` MCU rows of a scan of `scan`'s components
// (a restart every `restartInterval` MCUs, none when 0): its DC value and
// where its AC bits lie. Nothing where the data is damaged.
std::optional<Blocks> walk(const Unstuffed& source, std::span<const Component> scan, std::size_t restartInterval,
                           std::size_t mcusAcross, std::size_t rows);

}  // namespace sheetcleave::imaging::coding
