#include "imaging/jpeg_crop.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

#include "imaging/jpeg_coefficient_cut.hpp"

namespace sheetcleave::imaging {
namespace {

constexpr std::uint8_t kSoi = 0xd8;
constexpr std::uint8_t kEoi = 0xd9;
constexpr std::uint8_t kSos = 0xda;
constexpr std::uint8_t kDht = 0xc4;
constexpr std::uint8_t kDri = 0xdd;
constexpr std::uint8_t kRst0 = 0xd0;
constexpr std::uint8_t kRst7 = 0xd7;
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

std::optional<Huffman> huffmanTable(const std::array<std::uint8_t, 16>& counts, std::vector<std::uint8_t> values) {
    Huffman table;
    table.maxCode.fill(-1);
    std::int32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = counts[static_cast<std::size_t>(length - 1)];
        table.valueIndex[static_cast<std::size_t>(length)] = static_cast<std::int32_t>(index);
        table.minCode[static_cast<std::size_t>(length)] = code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            const std::uint8_t symbol = values[index];
            table.codes[symbol] = static_cast<std::uint16_t>(code);
            table.lengths[symbol] = static_cast<std::uint8_t>(length);
            if (length <= kLook) {
                const int shift = kLook - length;
                const auto first = static_cast<std::size_t>(code) << shift;
                const auto last = first + (std::size_t{1} << shift);
                std::fill(table.look.begin() + static_cast<std::ptrdiff_t>(first),
                          table.look.begin() + static_cast<std::ptrdiff_t>(last), (length << 8) | symbol);
                std::fill(table.lookSkipping.begin() + static_cast<std::ptrdiff_t>(first),
                          table.lookSkipping.begin() + static_cast<std::ptrdiff_t>(last),
                          ((length + (symbol & 15)) << 8) | symbol);
            }
        }
        if (count > 0) table.maxCode[static_cast<std::size_t>(length)] = code - 1;
        if (code > (1 << length)) return std::nullopt;
        code <<= 1;
    }
    table.values = std::move(values);
    return table;
}

// An optimised DC table codes only the differences its picture has, and a cut
// brings new ones: a row's first block now follows a block far from the one
// before it. The categories it lacks are given codes in the room the all-ones
// code leaves after its longest codes; where there is none it stays as it is.
void giveEveryCategory(std::array<std::uint8_t, 16>& counts, std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> missing;
    for (int category = 0; category < kCategories; ++category) {
        if (std::find(values.begin(), values.end(), category) == values.end()) {
            missing.push_back(static_cast<std::uint8_t>(category));
        }
    }
    if (missing.empty()) return;
    int longest = 16;
    while (longest > 0 && counts[static_cast<std::size_t>(longest - 1)] == 0) --longest;
    if (longest == 0) return;
    std::int64_t next = 0;
    for (int length = 1; length <= longest; ++length) next = (next << 1) + counts[static_cast<std::size_t>(length - 1)];
    const std::int64_t room = (std::int64_t{1} << longest) - next;
    const int added = longest + static_cast<int>(std::bit_width(missing.size()));
    if (room < 1 || added > 16) return;
    counts[static_cast<std::size_t>(added - 1)] =
        static_cast<std::uint8_t>(counts[static_cast<std::size_t>(added - 1)] + missing.size());
    values.insert(values.end(), missing.begin(), missing.end());
}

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

struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    const Huffman* dc = nullptr;
    const Huffman* ac = nullptr;
    int blocks = 1;
};

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool supported = false;
    std::vector<Component> frame;
    std::vector<Component> scan;
    std::uint32_t restartInterval = 0;
    std::size_t dataAt = 0;
    // The bytes up to the data as the cut writes them: without DRI, the DC
    // tables given every category; the SOF's size at `sizeAt`.
    std::vector<std::uint8_t> head;
    std::size_t sizeAt = 0;
    std::map<int, Huffman> dcTables;
    std::map<int, Huffman> acTables;
};

std::uint32_t be16(const std::uint8_t* at) { return (std::uint32_t{at[0]} << 8) | at[1]; }

bool readFrame(std::uint8_t marker, std::span<const std::uint8_t> body, Header& header) {
    if (body.size() < 6) return false;
    header.height = be16(&body[1]);
    header.width = be16(&body[3]);
    const std::size_t count = body[5];
    if (header.width == 0 || header.height == 0 || count < 1 || count > 4 || body.size() < 6 + 3 * count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int h = body[7 + 3 * i] >> 4;
        const int v = body[7 + 3 * i] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return false;
        header.frame.push_back(Component{body[6 + 3 * i], h, v});
    }
    // Baseline and extended sequential Huffman coding, 8-bit samples.
    header.supported = (marker == 0xc0 || marker == 0xc1) && body[0] == 8;
    return true;
}

bool readTables(std::span<const std::uint8_t> body, Header& header) {
    const std::size_t segmentAt = header.head.size();
    header.head.insert(header.head.end(), {0xff, kDht, 0, 0});
    std::size_t at = 0;
    while (at < body.size()) {
        if (at + 17 > body.size()) return false;
        const int kind = body[at] >> 4;
        const int id = body[at] & 15;
        std::array<std::uint8_t, 16> counts{};
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at + 1), 16, counts.begin());
        const std::size_t total = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
        if (kind > 1 || at + 17 + total > body.size()) return false;
        std::vector<std::uint8_t> values(body.begin() + static_cast<std::ptrdiff_t>(at + 17),
                                         body.begin() + static_cast<std::ptrdiff_t>(at + 17 + total));
        if (kind == 0) giveEveryCategory(counts, values);
        header.head.push_back(body[at]);
        header.head.insert(header.head.end(), counts.begin(), counts.end());
        header.head.insert(header.head.end(), values.begin(), values.end());
        std::optional<Huffman> table = huffmanTable(counts, std::move(values));
        if (!table) return false;
        (kind == 0 ? header.dcTables : header.acTables).insert_or_assign(id, std::move(*table));
        at += 17 + total;
    }
    const std::size_t length = header.head.size() - segmentAt - 2;
    if (length > 0xffff) return false;
    header.head[segmentAt + 2] = static_cast<std::uint8_t>(length >> 8);
    header.head[segmentAt + 3] = static_cast<std::uint8_t>(length & 0xff);
    return true;
}

bool readScan(std::span<const std::uint8_t> body, Header& header) {
    if (body.empty()) return false;
    const std::size_t count = body[0];
    // One scan holding every component; a picture in several sequential scans is not cut.
    if (count != header.frame.size() || body.size() < 4 + 2 * count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto own = std::find_if(header.frame.begin(), header.frame.end(),
                                      [&](const Component& c) { return c.id == body[1 + 2 * i]; });
        const auto dc = header.dcTables.find(body[2 + 2 * i] >> 4);
        const auto ac = header.acTables.find(body[2 + 2 * i] & 15);
        if (own == header.frame.end() || dc == header.dcTables.end() || ac == header.acTables.end()) return false;
        if (std::any_of(header.scan.begin(), header.scan.end(), [&](const Component& c) { return c.id == own->id; })) {
            return false;
        }
        Component component = *own;
        component.dc = &dc->second;
        component.ac = &ac->second;
        component.blocks = count > 1 ? own->h * own->v : 1;
        header.scan.push_back(component);
    }
    return body[1 + 2 * count] == 0 && body[2 + 2 * count] == 63 && body[3 + 2 * count] == 0;
}

std::optional<Header> readHeader(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != kSoi) return std::nullopt;
    Header header;
    header.head = {0xff, kSoi};
    bool framed = false;
    std::size_t at = 2;
    for (;;) {
        if (at + 4 > jpeg.size() || jpeg[at] != 0xff) return std::nullopt;
        std::size_t markerAt = at + 1;
        while (markerAt < jpeg.size() && jpeg[markerAt] == 0xff) ++markerAt;
        if (markerAt + 3 > jpeg.size()) return std::nullopt;
        const std::uint8_t marker = jpeg[markerAt];
        if (marker == kEoi || marker == kSoi || (marker >= kRst0 && marker <= kRst7)) return std::nullopt;
        const std::size_t length = be16(&jpeg[markerAt + 1]);
        const std::size_t end = markerAt + 1 + length;
        if (length < 2 || end > jpeg.size()) return std::nullopt;
        const std::span<const std::uint8_t> body = jpeg.subspan(markerAt + 3, length - 2);
        const std::span<const std::uint8_t> segment = jpeg.subspan(markerAt - 1, end - markerAt + 1);
        if (marker >= 0xc0 && marker <= 0xcf && marker != kDht && marker != 0xc8 && marker != 0xcc) {
            if (framed || !readFrame(marker, body, header)) return std::nullopt;
            framed = true;
            header.sizeAt = header.head.size() + 5;
            header.head.insert(header.head.end(), segment.begin(), segment.end());
        } else if (marker == 0xcc) {
            return std::nullopt;  // arithmetic coding conditioning
        } else if (marker == kDht) {
            if (!readTables(body, header)) return std::nullopt;
        } else if (marker == kDri) {
            if (length != 4) return std::nullopt;
            header.restartInterval = be16(&body[0]);
        } else {
            header.head.insert(header.head.end(), segment.begin(), segment.end());
        }
        if (marker == kSos) {
            if (!framed) return std::nullopt;
            // A scan the copy cannot walk (one of several, say) leaves the picture to libjpeg-turbo.
            if (header.supported && !readScan(body, header)) header.supported = false;
            header.dataAt = end;
            return header;
        }
        at = end;
    }
}

// Spare zero bytes after the scan's bits: a block's bits end at most 27 + 63 *
// 26 bits from where it starts, and the reader looks 8 bytes ahead, so a walk
// that checks its place after every block never reads past them.
constexpr std::size_t kSpareBytes = 512;

// Reads the unstuffed bits through a 64-bit window, refilled a word at a time
// without a branch (the bits ORed in again are the same bits).
class BitReader {
public:
    explicit BitReader(const std::uint8_t* bits) : bits_(bits), next_(bits) {}

    void seek(std::size_t at) {
        next_ = bits_ + (at >> 3);
        window_ = 0;
        count_ = 0;
        consume(static_cast<int>(at & 7), true);
    }

    std::size_t position() const { return static_cast<std::size_t>(next_ - bits_) * 8 - static_cast<std::size_t>(count_); }

    std::uint32_t peek16() {
        refill();
        return static_cast<std::uint32_t>(window_ >> 48);
    }

    void consume(int count, bool refilled = false) {
        if (refilled) refill();
        window_ <<= count;
        count_ -= count;
    }

private:
    void refill() {
        std::uint64_t word = 0;
        std::memcpy(&word, next_, sizeof word);
        window_ |= __builtin_bswap64(word) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }

    const std::uint8_t* bits_;
    const std::uint8_t* next_;
    std::uint64_t window_ = 0;
    int count_ = 0;
};

struct Unstuffed {
    std::vector<std::uint8_t> bits;
    std::vector<std::size_t> intervals{0};
    std::size_t endBits = 0;
};

// The scan's bits without stuffing and restart markers; nothing when it ends
// in anything but EOI (a second scan, DNL) or its markers are out of order.
std::optional<Unstuffed> unstuff(std::span<const std::uint8_t> jpeg, std::size_t from) {
    Unstuffed source;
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
            if (code - kRst0 != static_cast<int>((source.intervals.size() - 1) % 8)) return std::nullopt;
            source.intervals.push_back(source.bits.size() * 8);
        } else if (code == kEoi) {
            break;
        } else {
            return std::nullopt;
        }
    }
    source.endBits = source.bits.size() * 8;
    // Spare bytes let every look-up read whole bytes.
    source.bits.resize(source.bits.size() + kSpareBytes, 0);
    return source;
}

// Bit positions fit 32 bits in a picture below this size.
constexpr std::size_t kMostBytes = std::size_t{1} << 28;

struct Blocks {
    std::vector<std::uint32_t> mcuStart;
    std::vector<std::int32_t> dc;
    std::vector<std::uint32_t> acFrom;
    std::vector<std::uint16_t> acLength;
};

// Every block of the first `rows` MCU rows: its DC value and where its AC
// bits lie. Nothing where the data is damaged.
std::optional<Blocks> walk(const Unstuffed& source, const Header& header, std::size_t mcusAcross, std::size_t rows) {
    const std::size_t perMcu = std::accumulate(header.scan.begin(), header.scan.end(), std::size_t{0},
                                               [](std::size_t sum, const Component& c) { return sum + static_cast<std::size_t>(c.blocks); });
    const std::size_t mcus = rows * mcusAcross;
    Blocks blocks;
    blocks.mcuStart.resize(mcus);
    blocks.dc.resize(mcus * perMcu);
    blocks.acFrom.resize(mcus * perMcu);
    blocks.acLength.resize(mcus * perMcu);
    std::array<std::int32_t, 4> predicted{};
    const std::size_t restart = header.restartInterval;
    std::size_t interval = 0;
    std::size_t limit = source.intervals.size() > 1 ? source.intervals[1] : source.endBits;
    BitReader reader(source.bits.data());
    std::size_t block = 0;
    for (std::size_t mcu = 0; mcu < mcus; ++mcu) {
        if (restart > 0 && mcu > 0 && mcu % restart == 0) {
            if (++interval >= source.intervals.size()) return std::nullopt;
            reader.seek(source.intervals[interval]);
            limit = interval + 1 < source.intervals.size() ? source.intervals[interval + 1] : source.endBits;
            predicted.fill(0);
        }
        blocks.mcuStart[mcu] = static_cast<std::uint32_t>(reader.position());
        for (std::size_t c = 0; c < header.scan.size(); ++c) {
            const Component& component = header.scan[c];
            for (int b = component.blocks; b > 0; --b, ++block) {
                const std::int32_t dcCode = decodeAt(*component.dc, false, reader.peek16());
                if (dcCode < 0) return std::nullopt;
                reader.consume(dcCode >> 8);
                const int size = dcCode & 0xff;
                if (size >= kCategories) return std::nullopt;
                std::int32_t value = predicted[c];
                if (size > 0) {
                    const auto raw = static_cast<std::int32_t>(reader.peek16() >> (16 - size));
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
                    reader.consume(acCode >> 8);
                    const int symbol = acCode & 0xff;
                    if ((symbol & 15) == 0) {
                        if (symbol != 0xf0) break;
                        k += 16;
                    } else {
                        k += (symbol >> 4) + 1;
                    }
                    if (k > 64) return std::nullopt;
                }
                const std::size_t at = reader.position();
                if (at > limit) return std::nullopt;
                blocks.acLength[block] = static_cast<std::uint16_t>(at - acFrom);
            }
        }
    }
    return blocks;
}

// A picture's walk, kept for the picture it was made from.
struct Walk {
    std::vector<std::uint8_t> jpeg;
    Unstuffed source;
    Blocks blocks;
    std::size_t rows = 0;
};

// The two halves of a sheet are asked for one after the other, and several
// sheets at once: the last few pictures' walks are kept (some 6 MB each for a
// 300-dpi colour sheet), so that each picture is walked once.
constexpr std::size_t kWalksKept = 4;
std::mutex walksMutex;
std::deque<std::shared_ptr<const Walk>> walksKept;  // the latest first

std::shared_ptr<const Walk> walkOf(std::span<const std::uint8_t> jpeg, const Header& header, std::size_t mcusAcross,
                                   std::size_t rows) {
    {
        const std::lock_guard lock(walksMutex);
        for (const std::shared_ptr<const Walk>& kept : walksKept) {
            if (kept->rows >= rows && std::equal(kept->jpeg.begin(), kept->jpeg.end(), jpeg.begin(), jpeg.end())) {
                return kept;
            }
        }
    }
    std::optional<Unstuffed> source = unstuff(jpeg, header.dataAt);
    if (!source) return nullptr;
    std::optional<Blocks> blocks = walk(*source, header, mcusAcross, rows);
    if (!blocks) return nullptr;
    auto made = std::make_shared<const Walk>(
        Walk{std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), std::move(*source), std::move(*blocks), rows});
    const std::lock_guard lock(walksMutex);
    walksKept.push_front(made);
    if (walksKept.size() > kWalksKept) walksKept.pop_back();
    return made;
}

// The kept MCUs. A row's first kept MCU, and one that began a restart
// interval, has its blocks' DC differences coded again from their new
// predecessors; the MCUs after it up to the next such MCU are copied as one
// run of bits. False where a difference has no code.
bool writeKept(const Unstuffed& source, const Blocks& blocks, const Header& header, std::size_t mcusAcross,
               const PixelRect& mcuRect, StuffingBitWriter& writer) {
    const std::uint8_t* bits = source.bits.data();
    const std::size_t perMcu = blocks.dc.size() / blocks.mcuStart.size();
    const std::size_t restart = header.restartInterval;
    std::array<std::int32_t, 4> written{};
    for (std::size_t y = mcuRect.y0; y < mcuRect.y1; ++y) {
        const std::size_t rowStart = y * mcusAcross;
        for (std::size_t x = mcuRect.x0; x < mcuRect.x1;) {
            std::size_t block = (rowStart + x) * perMcu;
            for (std::size_t c = 0; c < header.scan.size(); ++c) {
                const Huffman& dc = *header.scan[c].dc;
                for (int b = header.scan[c].blocks; b > 0; --b, ++block) {
                    const std::int32_t difference = blocks.dc[block] - written[c];
                    written[c] = blocks.dc[block];
                    const auto magnitude = static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
                    const auto category = static_cast<int>(std::bit_width(magnitude));
                    if (category >= kCategories) return false;
                    const int codeLength = dc.lengths[static_cast<std::size_t>(category)];
                    if (codeLength == 0) return false;
                    writer.write(dc.codes[static_cast<std::size_t>(category)], codeLength);
                    if (category > 0) {
                        const std::int32_t extra = difference < 0 ? difference + (1 << category) - 1 : difference;
                        writer.write(static_cast<std::uint32_t>(extra), category);
                    }
                    writer.copy(bits, blocks.acFrom[block], blocks.acFrom[block] + blocks.acLength[block]);
                }
            }
            std::size_t runEnd = x + 1;
            while (runEnd < mcuRect.x1 && !(restart > 0 && (rowStart + runEnd) % restart == 0)) ++runEnd;
            if (runEnd > x + 1) {
                const std::size_t lastBlock = (rowStart + runEnd) * perMcu - 1;
                writer.copy(bits, blocks.mcuStart[rowStart + x + 1], blocks.acFrom[lastBlock] + blocks.acLength[lastBlock]);
                // The run's last block of each component is the next one's predecessor.
                std::size_t componentEnd = (rowStart + runEnd - 1) * perMcu;
                for (std::size_t c = 0; c < header.scan.size(); ++c) {
                    componentEnd += static_cast<std::size_t>(header.scan[c].blocks);
                    written[c] = blocks.dc[componentEnd - 1];
                }
            }
            x = runEnd;
        }
    }
    return true;
}

// The cut made by copying the kept blocks' coded bits; nothing where the
// picture is not one the copy takes, its data is damaged or a DC difference
// has no code.
std::optional<CroppedJpeg> copyBlocks(std::span<const std::uint8_t> jpeg, Header& header, std::size_t mcusAcross,
                                      const PixelRect& mcus, const PixelRect& kept) {
    if (!header.supported || jpeg.size() >= kMostBytes) return std::nullopt;
    const std::shared_ptr<const Walk> walked = walkOf(jpeg, header, mcusAcross, mcus.y1);
    if (!walked) return std::nullopt;

    CroppedJpeg cut{std::move(header.head), kept};
    std::vector<std::uint8_t>& out = cut.bytes;
    const std::uint32_t width = kept.x1 - kept.x0;
    const std::uint32_t height = kept.y1 - kept.y0;
    out[header.sizeAt] = static_cast<std::uint8_t>(height >> 8);
    out[header.sizeAt + 1] = static_cast<std::uint8_t>(height & 0xff);
    out[header.sizeAt + 2] = static_cast<std::uint8_t>(width >> 8);
    out[header.sizeAt + 3] = static_cast<std::uint8_t>(width & 0xff);
    out.reserve(out.size() + jpeg.size() * (mcus.x1 - mcus.x0) / mcusAcross * 11 / 10 + 1024);
    StuffingBitWriter writer(out);
    if (!writeKept(walked->source, walked->blocks, header, mcusAcross, mcus, writer)) return std::nullopt;
    writer.finish();
    out.push_back(0xff);
    out.push_back(kEoi);
    return cut;
}

}  // namespace

std::optional<CroppedJpeg> cropJpeg(std::span<const std::uint8_t> jpeg, const PixelRect& wanted) {
    std::optional<Header> header = readHeader(jpeg);
    if (!header) return std::nullopt;
    const std::uint32_t x0 = std::min(wanted.x0, header->width);
    const std::uint32_t x1 = std::min(wanted.x1, header->width);
    const std::uint32_t y0 = std::min(wanted.y0, header->height);
    const std::uint32_t y1 = std::min(wanted.y1, header->height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    const bool interleaved = header->frame.size() > 1;
    int hMax = 1;
    int vMax = 1;
    for (const Component& c : header->frame) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    const auto mcuWidth = static_cast<std::uint32_t>(interleaved ? 8 * hMax : 8);
    const auto mcuHeight = static_cast<std::uint32_t>(interleaved ? 8 * vMax : 8);
    const std::uint32_t mcusAcross = (header->width + mcuWidth - 1) / mcuWidth;
    const std::uint32_t mcusDown = (header->height + mcuHeight - 1) / mcuHeight;
    PixelRect mcus{x0 / mcuWidth, y0 / mcuHeight, (x1 + mcuWidth - 1) / mcuWidth, (y1 + mcuHeight - 1) / mcuHeight};
    // Most decoders draw a subsampled picture's colour between the samples on
    // either side of a pixel: at a wanted edge that falls on an MCU's edge the
    // sample beyond it is needed too, or the edge's pixels come out a shade off.
    const auto between = [&](auto coarser) { return std::any_of(header->frame.begin(), header->frame.end(), coarser); };
    if (between([&](const Component& c) { return c.h < hMax; })) {
        if (x0 == mcus.x0 * mcuWidth && mcus.x0 > 0) --mcus.x0;
        if (x1 == mcus.x1 * mcuWidth && mcus.x1 < mcusAcross) ++mcus.x1;
    }
    if (between([&](const Component& c) { return c.v < vMax; })) {
        if (y0 == mcus.y0 * mcuHeight && mcus.y0 > 0) --mcus.y0;
        if (y1 == mcus.y1 * mcuHeight && mcus.y1 < mcusDown) ++mcus.y1;
    }
    const PixelRect kept{mcus.x0 * mcuWidth, mcus.y0 * mcuHeight, std::min(mcus.x1 * mcuWidth, header->width),
                         std::min(mcus.y1 * mcuHeight, header->height)};
    if (mcus.x0 == 0 && mcus.y0 == 0 && mcus.x1 == mcusAcross && mcus.y1 == mcusDown) {
        return CroppedJpeg{std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), kept};
    }
    if (std::optional<CroppedJpeg> copied = copyBlocks(jpeg, *header, mcusAcross, mcus, kept)) return copied;
    std::optional<std::vector<std::uint8_t>> recoded = cutCoefficients(jpeg, kept);
    if (!recoded) return std::nullopt;
    return CroppedJpeg{std::move(*recoded), kept};
}

}  // namespace sheetcleave::imaging
