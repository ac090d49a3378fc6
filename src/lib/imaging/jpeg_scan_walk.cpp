/*
 * Maps a sequential JPEG scan: where each MCU starts, each block's DC value, and where its AC bits
 * lie. unstuff runs first and turns the scan into plain bits with the start of each restart
 * interval; walk then decodes those bits through BitReader, just far enough to know every symbol's
 * length. Positions are bit offsets into the unstuffed data, not into the file. Either step gives
 * nothing on data it cannot follow.
 */
#include "imaging/jpeg_scan_walk.hpp"

#include <array>
#include <cstring>
#include <numeric>

namespace sheetcleave::imaging::coding {
namespace {

// Reads the unstuffed bits through a 64-bit window, refilled a word at a time
// without a branch (the bits ORed in again are the same bits).
class BitReader {
public:
    explicit BitReader(const std::uint8_t* bits) : bits_(bits), next_(bits) {}

    // The window is emptied first because refill ORs into it. For bit 77, reading restarts at byte
    // 9; the refill loads 7 whole bytes and 5 bits are dropped, leaving 51, so position() gives 16
    // * 8 - 51 = 77 again.
    void seek(std::size_t at) {
        next_ = bits_ + (at >> 3);
        window_ = 0;
        count_ = 0;
        consume(static_cast<int>(at & 7), true);
    }

    // Bits of the bytes already counted as loaded, less those not yet consumed.
    std::size_t position() const { return static_cast<std::size_t>(next_ - bits_) * 8 - static_cast<std::size_t>(count_); }

    std::uint32_t peek16() {
        refill();
        return static_cast<std::uint32_t>(window_ >> 48);
    }

    // Without `refilled` the window must already hold `count` bits. A peek16 just before ensures
    // it, as a refill leaves 56 to 63.
    void consume(int count, bool refilled = false) {
        if (refilled) refill();
        window_ <<= count;
        count_ -= count;
    }

private:
    void refill() {
        std::uint64_t word = 0;
        // Takes 8 bytes whatever is needed, so the buffer must reach past the last coded bit; the
        // swap puts the first byte in the top bits on a little-endian machine.
        std::memcpy(&word, next_, sizeof word);
        window_ |= __builtin_bswap64(word) >> count_;
        // Moves on by the whole bytes that fitted. With 51 bits held, (63 - 51) >> 3 is one byte,
        // and 51 | 56 gives the matching 59.
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }

    const std::uint8_t* bits_;
    const std::uint8_t* next_;
    std::uint64_t window_ = 0;
    int count_ = 0;
};

}  // namespace

std::optional<Unstuffed> unstuff(std::span<const std::uint8_t> jpeg, std::size_t from) {
    Unstuffed source;
    // Unstuffing never adds bytes, so this is enough for the bits and the spare bytes. `from` must
    // not exceed the size of `jpeg`, or the subtraction wraps.
    source.bits.reserve(jpeg.size() - from + kSpareBytes);
    std::size_t at = from;
    while (at < jpeg.size()) {
        const std::uint8_t byte = jpeg[at++];
        if (byte != 0xff) {
            source.bits.push_back(byte);
            continue;
        }
        while (at < jpeg.size() && jpeg[at] == 0xff) ++at;
        if (at >= jpeg.size()) break;
        const std::uint8_t code = jpeg[at++];
        if (code == 0) {
            source.bits.push_back(0xff);
        } else if (code >= kRst0 && code <= kRst7) {
            // Restart markers count 0 to 7 and start over. The list begins with one entry, so the
            // first marker must be RST0, and the ninth, with nine entries, is RST0 again. A gap
            // means lost data.
            if (code - kRst0 != static_cast<int>((source.intervals.size() - 1) % 8)) return std::nullopt;
            source.intervals.push_back(source.bits.size() * 8);
        } else if (code == kEoi) {
            break;
        } else {
            return std::nullopt;
        }
    }
    // Taken before the spare bytes are added, so that they never count as coded data.
    source.endBits = source.bits.size() * 8;
    // Spare bytes let every look-up read whole bytes.
    source.bits.resize(source.bits.size() + kSpareBytes, 0);
    return source;
}

std::optional<Blocks> walk(const Unstuffed& source, std::span<const Component> scan, std::size_t restartInterval,
                           std::size_t mcusAcross, std::size_t rows) {
    // For three components of 4, 1 and 1 blocks this is 6 per MCU, the step by which the block
    // arrays advance.
    const std::size_t perMcu = std::accumulate(scan.begin(), scan.end(), std::size_t{0},
                                               [](std::size_t sum, const Component& c) { return sum + static_cast<std::size_t>(c.blocks); });
    const std::size_t mcus = rows * mcusAcross;
    // Every block takes two bits at least (a DC code and an AC code), so data
    // too short for the blocks is damaged: said before their arrays are made,
    // which a frame of 65535 by 65535 pixels over a few bytes would make
    // gigabytes long.
    if (std::uint64_t{mcus} * perMcu > source.endBits / 2) return std::nullopt;
    Blocks blocks;
    blocks.mcuStart.resize(mcus);
    blocks.dc.resize(mcus * perMcu);
    blocks.acFrom.resize(mcus * perMcu);
    blocks.acLength.resize(mcus * perMcu);
    std::array<std::int32_t, 4> predicted{};
    const std::size_t restart = restartInterval;
    std::size_t interval = 0;
    // The bit where the current interval ends, which no block in it may pass.
    std::size_t limit = source.intervals.size() > 1 ? source.intervals[1] : source.endBits;
    BitReader reader(source.bits.data());
    std::size_t block = 0;
    for (std::size_t mcu = 0; mcu < mcus; ++mcu) {
        if (restart > 0 && mcu > 0 && mcu % restart == 0) {
            if (++interval >= source.intervals.size()) return std::nullopt;
            // Jumps over the padding that fills the last byte before a marker. Prediction starts
            // from zero after a restart, hence the fill below.
            reader.seek(source.intervals[interval]);
            limit = interval + 1 < source.intervals.size() ? source.intervals[interval + 1] : source.endBits;
            predicted.fill(0);
        }
        blocks.mcuStart[mcu] = static_cast<std::uint32_t>(reader.position());
        for (std::size_t c = 0; c < scan.size(); ++c) {
            const Component& component = scan[c];
            for (int b = component.blocks; b > 0; --b, ++block) {
                // A decoded code carries its bit count above the low 8 bits and its symbol in
                // them; a negative one means no code matched.
                const std::int32_t dcCode = decodeAt(*component.dc, false, reader.peek16());
                if (dcCode < 0) return std::nullopt;
                reader.consume(dcCode >> 8);
                const int size = dcCode & 0xff;
                if (size >= kCategories) return std::nullopt;
                std::int32_t value = predicted[c];
                if (size > 0) {
                    const auto raw = static_cast<std::int32_t>(reader.peek16() >> (16 - size));
                    // The JPEG rule for signed values: a leading 0 bit means negative. With size
                    // 3, raw 5 (101) stays 5, while raw 2 (010) is under 4 and becomes 2 - 8 + 1 =
                    // -5.
                    value += raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
                    reader.consume(size);
                }
                predicted[c] = value;
                blocks.dc[block] = value;
                const std::size_t acFrom = reader.position();
                blocks.acFrom[block] = static_cast<std::uint32_t>(acFrom);
                for (int k = 1; k < 64;) {
                    const std::int32_t acCode = decodeAt(*component.ac, true, reader.peek16());
                    if (acCode < 0) return std::nullopt;
                    // This is the one advance for an AC symbol, so the count has to cover the
                    // value bits after the code as well.
                    reader.consume(acCode >> 8);
                    const int symbol = acCode & 0xff;
                    // The low four bits are the value's size and the high four the zeros before
                    // it. Size 0 ends the block, except 0xf0, which stands for 16 zeros.
                    if ((symbol & 15) == 0) {
                        if (symbol != 0xf0) break;
                        k += 16;
                    } else {
                        k += (symbol >> 4) + 1;
                    }
                    // Exactly 64 is a block filled to its last coefficient, with no end code. From
                    // k = 60, a run of 5 would lead to 66, outside the block.
                    if (k > 64) return std::nullopt;
                }
                const std::size_t at = reader.position();
                // Checked once per block, not per symbol; the spare bytes cover what a damaged
                // block reads beyond the end in the meantime.
                if (at > limit) return std::nullopt;
                blocks.acLength[block] = static_cast<std::uint16_t>(at - acFrom);
            }
        }
    }
    return blocks;
}

}  // namespace sheetcleave::imaging::coding
