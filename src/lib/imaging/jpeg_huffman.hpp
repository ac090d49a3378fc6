#pragma once

// The Huffman coding of a JPEG's entropy-coded data as the lossless cut reads
// and writes it: tables looked up by the next bits, and a writer of coded bits
// that stuffs 0xFF. Shared by the walk over a scan and the writing of a cut.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sheetcleave::imaging::coding {

constexpr int kCategories = 12;

// Bits looked up at once; longer codes take the slow road, and are rare.
constexpr int kLook = 10;

struct Huffman {
    // By the next kLook bits: (code length << 8) | symbol, 0 where a longer
    // code starts; `lookSkipping` counts the symbol's magnitude bits in the
    // length (AC: they are skipped, never read).
    std::array<std::int32_t, 1 << kLook> look{};
    std::array<std::int32_t, 1 << kLook> lookSkipping{};
    std::array<std::int32_t, 17> maxCode{};
    std::array<std::int32_t, 17> valueIndex{};
    std::array<std::int32_t, 17> minCode{};
    std::vector<std::uint8_t> values;
    std::array<std::uint16_t, 256> codes{};
    std::array<std::uint8_t, 256> lengths{};
};

// The table of a DHT's code counts and symbols; nothing where the counts
// overflow the code space.
std::optional<Huffman> huffmanTable(const std::array<std::uint8_t, 16>& counts, std::vector<std::uint8_t> values);

// An optimised DC table codes only the differences its picture has, and a cut
// brings new ones: a row's first block now follows a block far from the one
// before it. The categories it lacks are given codes in the room the all-ones
// code leaves after its longest codes; where there is none it stays as it is.
void giveEveryCategory(std::array<std::uint8_t, 16>& counts, std::vector<std::uint8_t>& values);

// The 16 bits from bit `at` of `bits` (which ends in at least 3 spare bytes).
inline std::uint32_t peek16(const std::uint8_t* bits, std::size_t at) {
    const std::size_t byte = at >> 3;
    const std::uint32_t word = (std::uint32_t{bits[byte]} << 16) | (std::uint32_t{bits[byte + 1]} << 8) | bits[byte + 2];
    return (word >> (8 - (at & 7))) & 0xffff;
}

// The code that `next` (the next 16 bits) starts with: (length << 8) | symbol
// as `look` counts the length; -1 where no code of the table fits.
inline std::int32_t decodeAt(const Huffman& table, bool skipping, std::uint32_t next) {
    const std::int32_t found = (skipping ? table.lookSkipping : table.look)[next >> (16 - kLook)];
    if (found != 0) return found;
    for (int length = kLook + 1; length <= 16; ++length) {
        const auto code = static_cast<std::int32_t>(next >> (16 - length));
        const auto l = static_cast<std::size_t>(length);
        if (code <= table.maxCode[l]) {
            const std::uint8_t symbol =
                table.values[static_cast<std::size_t>(table.valueIndex[l] + code - table.minCode[l])];
            return ((skipping ? length + (symbol & 15) : length) << 8) | symbol;
        }
    }
    return -1;
}

// Entropy-coded bytes written a few bits at a time, 0xFF stuffed.
class StuffingBitWriter {
public:
    explicit StuffingBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // The low `count` (at most 24) bits of `value`, which has no higher bits set.
    void write(std::uint32_t value, int count) {
        held_ = (held_ << count) | value;
        heldBits_ += count;
        while (heldBits_ >= 8) {
            heldBits_ -= 8;
            put(static_cast<std::uint8_t>(held_ >> heldBits_));
        }
        held_ &= (1u << heldBits_) - 1;
    }

    // Bits `from` up to `to` of `bits` as they are.
    void copy(const std::uint8_t* bits, std::size_t from, std::size_t to) {
        std::size_t at = from;
        if (heldBits_ > 0 && at < to) {
            const auto count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(8 - heldBits_), to - at));
            write(peek16(bits, at) >> (16 - count), count);
            at += static_cast<std::size_t>(count);
        }
        if (heldBits_ == 0) {
            // Whole bytes now land on whole bytes: each is two source bytes shifted.
            const unsigned shift = at & 7;
            std::size_t byte = at >> 3;
            const std::size_t whole = (to - at) >> 3;
            for (std::size_t i = 0; i < whole; ++i, ++byte) {
                put(static_cast<std::uint8_t>((bits[byte] << shift) | (bits[byte + 1] >> (8 - shift))));
            }
            at += whole << 3;
        }
        if (at < to) {
            const auto count = static_cast<int>(to - at);
            write(peek16(bits, at) >> (16 - count), count);
        }
    }

    // Pads the last byte with 1 bits, as the scan's end wants.
    void finish() {
        if (heldBits_ > 0) write((1u << (8 - heldBits_)) - 1, 8 - heldBits_);
    }

private:
    void put(std::uint8_t byte) {
        out_.push_back(byte);
        if (byte == 0xff) out_.push_back(0);
    }

    std::vector<std::uint8_t>& out_;
    std::uint32_t held_ = 0;
    int heldBits_ = 0;
};

}  // namespace sheetcleave::imaging::coding
