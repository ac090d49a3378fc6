/*
 * Cuts a JPEG to a rectangle without decoding it to pixels. The header is parsed into a `Header`,
 * the wanted rectangle is widened to whole MCUs, and the coded data is walked once to learn each
 * block's DC value and the bit positions of its AC codes. The cut is then the rewritten header,
 * the kept MCUs' bits with some DC differences coded anew, and an end marker. Walks are shared
 * between calls through a small mutex-guarded list. Failure comes in two grades: an unreadable
 * header gives no result, while a readable picture the copy cannot take still gives the rectangle.
 */
#include "imaging/jpeg_block_copy.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <cstddef>
#include <map>
#include <memory>
#include <numeric>

#include "imaging/jpeg_huffman.hpp"
#include "imaging/jpeg_scan_walk.hpp"
#include "imaging/mutex.hpp"

namespace sheetcleave::imaging {
namespace {

using namespace coding;

// The second byte of a marker, the one after 0xff.
constexpr std::uint8_t kSoi = 0xd8;
constexpr std::uint8_t kSos = 0xda;
constexpr std::uint8_t kDht = 0xc4;
constexpr std::uint8_t kDri = 0xdd;

// What the header says of the picture and what the cut needs from it. The components in `scan`
// point into `dcTables` and `acTables`, so a `Header` may be moved, which keeps the map nodes, but
// a copy's `scan` would still point into the original.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool supported = false;
    std::vector<Component> frame;
    // In the order of the scan header, which is the order of the blocks within an MCU, with tables
    // and block counts filled in.
    std::vector<Component> scan;
    // In MCUs; 0 means no restart intervals.
    std::uint32_t restartInterval = 0;
    // Offset in the source picture of the first coded byte after the scan header.
    std::size_t dataAt = 0;
    // The bytes up to the data as the cut writes them: without DRI, the DC
    // tables given every category; the SOF's size at `sizeAt`.
    std::vector<std::uint8_t> head;
    // Offset in `head`, not in the source: two bytes of height, then two of width.
    std::size_t sizeAt = 0;
    std::map<int, Huffman> dcTables;
    std::map<int, Huffman> acTables;
};

// Reads two bytes, high one first: 0x01 0x2c gives 300. The caller makes sure that both exist.
std::uint32_t be16(const std::uint8_t* at) { return (std::uint32_t{at[0]} << 8) | at[1]; }

// `body` starts after the length field: sample precision, height, width, component count, then
// three bytes per component. False means a malformed frame and ends the reading; a well-formed
// frame of another coding only leaves `supported` false, because its size and sampling still fix
// the rectangle to keep.
bool readFrame(std::uint8_t marker, std::span<const std::uint8_t> body, Header& header) {
    if (body.size() < 6) return false;
    header.height = be16(&body[1]);
    header.width = be16(&body[3]);
    const std::size_t count = body[5];
    if (header.width == 0 || header.height == 0 || count < 1 || count > 4 || body.size() < 6 + 3 * count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Both factors share one byte: 0x21 is 2 across and 1 down.
        const int h = body[7 + 3 * i] >> 4;
        const int v = body[7 + 3 * i] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return false;
        header.frame.push_back(Component{body[6 + 3 * i], h, v});
    }
    // Baseline and extended sequential Huffman coding, 8-bit samples.
    header.supported = (marker == 0xc0 || marker == 0xc1) && body[0] == 8;
    return true;
}

// Reads the tables of one DHT segment, which may hold several, and writes them to `head` in the
// same pass. The widened DC tables go both to `head` and to the coder, so the cut's codes match
// the tables it carries.
bool readTables(std::span<const std::uint8_t> body, Header& header) {
    const std::size_t segmentAt = header.head.size();
    // The two zeros hold the place of the length, known only once the DC tables have been widened.
    header.head.insert(header.head.end(), {0xff, kDht, 0, 0});
    std::size_t at = 0;
    while (at < body.size()) {
        // One byte of kind and id, then sixteen counts of codes by length, come before the values.
        if (at + 17 > body.size()) return false;
        const int kind = body[at] >> 4;
        const int id = body[at] & 15;
        std::array<std::uint8_t, 16> counts{};
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at + 1), 16, counts.begin());
        const std::size_t total = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
        if (kind > 1 || at + 17 + total > body.size()) return false;
        std::vector<std::uint8_t> values(body.begin() + static_cast<std::ptrdiff_t>(at + 17),
                                         body.begin() + static_cast<std::ptrdiff_t>(at + 17 + total));
        // Must come before both the write to `head` and the building of the table; otherwise the
        // cut could use codes its own header lacks.
        if (kind == 0) giveEveryCategory(counts, values);
        header.head.push_back(body[at]);
        header.head.insert(header.head.end(), counts.begin(), counts.end());
        header.head.insert(header.head.end(), values.begin(), values.end());
        std::optional<Huffman> table = huffmanTable(counts, std::move(values));
        if (!table) return false;
        (kind == 0 ? header.dcTables : header.acTables).insert_or_assign(id, std::move(*table));
        // Steps by the source's count of values, taken before the table was widened.
        at += 17 + total;
    }
    // The length counts its own two bytes but not the marker's: one table of 12 values takes 4 +
    // 17 + 12 = 33 bytes here and gets length 31.
    const std::size_t length = header.head.size() - segmentAt - 2;
    if (length > 0xffff) return false;
    header.head[segmentAt + 2] = static_cast<std::uint8_t>(length >> 8);
    header.head[segmentAt + 3] = static_cast<std::uint8_t>(length & 0xff);
    return true;
}

// Matches the scan's components to the frame's and to the tables read so far. False does not
// reject the picture, only the block copy; `scan` may then be half filled and is not used.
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
        // A component named twice would pass the count check above while another went missing.
        if (std::any_of(header.scan.begin(), header.scan.end(), [&](const Component& c) { return c.id == own->id; })) {
            return false;
        }
        Component component = *own;
        component.dc = &dc->second;
        component.ac = &ac->second;
        // An interleaved MCU holds h * v blocks of a component, 4 for 2x2 sampling; with a single
        // component an MCU is one block whatever its factors.
        component.blocks = count > 1 ? own->h * own->v : 1;
        header.scan.push_back(component);
    }
    // Coefficients 0 to 63 in one go with no successive approximation, as sequential coding has
    // it.
    return body[1 + 2 * count] == 0 && body[2 + 2 * count] == 63 && body[3 + 2 * count] == 0;
}

// Goes from segment to segment up to the first scan header, building `head` on the way. Nothing is
// returned for a broken structure, a second frame, or a scan before any frame.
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
        // These markers carry no length, so they cannot be stepped over as segments and have no
        // place before the scan.
        if (marker == kEoi || marker == kSoi || (marker >= kRst0 && marker <= kRst7)) return std::nullopt;
        const std::size_t length = be16(&jpeg[markerAt + 1]);
        const std::size_t end = markerAt + 1 + length;
        if (length < 2 || end > jpeg.size()) return std::nullopt;
        const std::span<const std::uint8_t> body = jpeg.subspan(markerAt + 3, length - 2);
        // Starts at the last 0xff before the marker, which drops any fill bytes from the cut.
        const std::span<const std::uint8_t> segment = jpeg.subspan(markerAt - 1, end - markerAt + 1);
        if (marker >= 0xc0 && marker <= 0xcf && marker != kDht && marker != 0xc8 && marker != 0xcc) {
            if (framed || !readFrame(marker, body, header)) return std::nullopt;
            framed = true;
            // Skips the marker (2 bytes), the length (2) and the sample precision (1) to reach the
            // height.
            header.sizeAt = header.head.size() + 5;
            header.head.insert(header.head.end(), segment.begin(), segment.end());
        } else if (marker == 0xcc) {
            return std::nullopt;  // arithmetic coding conditioning
        } else if (marker == kDht) {
            if (!readTables(body, header)) return std::nullopt;
        } else if (marker == kDri) {
            if (length != 4) return std::nullopt;
            // The segment is left out of `head` because the cut has no restart markers, but the
            // walk needs the interval to read the source.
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


// Bit positions fit 32 bits in a picture below this size.
constexpr std::size_t kMostBytes = std::size_t{1} << 28;
// A picture's walk, kept for the picture it was made from.
struct Walk {
    // A whole copy, compared byte for byte to recognise the picture, so the caller's buffer may go
    // away or be reused.
    std::vector<std::uint8_t> jpeg;
    Unstuffed source;
    Blocks blocks;
    // How many MCU rows from the top were walked; enough for any cut that ends at or above that
    // row.
    std::size_t rows = 0;
};

// The two halves of a sheet are asked for one after the other, and several
// sheets at once: the last few pictures' walks are kept (some 6 MB each for a
// 300-dpi colour sheet), so that each picture is walked once.
constexpr std::size_t kWalksKept = 4;
Mutex walksMutex;
std::deque<std::shared_ptr<const Walk>> walksKept;  // the latest first

// Finds or makes the walk of the first `rows` MCU rows; null when the data cannot be walked. Asked
// for 120 rows, a kept walk of 60 is passed over and a new one made. The shared pointer keeps a
// walk alive for its user after it drops off the list.
std::shared_ptr<const Walk> walkOf(std::span<const std::uint8_t> jpeg, const Header& header, std::size_t mcusAcross,
                                   std::size_t rows) {
    {
        const Lock lock(walksMutex);
        for (const std::shared_ptr<const Walk>& kept : walksKept) {
            if (kept->rows >= rows && std::equal(kept->jpeg.begin(), kept->jpeg.end(), jpeg.begin(), jpeg.end())) {
                return kept;
            }
        }
    }
    // Done without the lock, so a long walk does not hold up other pictures; two threads with the
    // same new picture may each walk it.
    std::optional<Unstuffed> source = unstuff(jpeg, header.dataAt);
    if (!source) return nullptr;
    std::optional<Blocks> blocks = walk(*source, header.scan, header.restartInterval, mcusAcross, rows);
    if (!blocks) return nullptr;
    auto made = std::make_shared<const Walk>(
        Walk{std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), std::move(*source), std::move(*blocks), rows});
    const Lock lock(walksMutex);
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
    // Blocks in one MCU over all components: 6 for 4:2:0 colour. Needs a walk of at least one MCU.
    const std::size_t perMcu = blocks.dc.size() / blocks.mcuStart.size();
    const std::size_t restart = header.restartInterval;
    // The DC value last written for each component, starting at 0 as a decoder's prediction does.
    // It carries on across rows and old restart points, since the cut is one unbroken interval.
    // Four entries suffice because `readFrame` refuses more components.
    std::array<std::int32_t, 4> written{};
    for (std::size_t y = mcuRect.y0; y < mcuRect.y1; ++y) {
        const std::size_t rowStart = y * mcusAcross;
        for (std::size_t x = mcuRect.x0; x < mcuRect.x1;) {
            std::size_t block = (rowStart + x) * perMcu;
            for (std::size_t c = 0; c < header.scan.size(); ++c) {
                const Huffman& dc = *header.scan[c].dc;
                for (int b = header.scan[c].blocks; b > 0; --b, ++block) {
                    // `blocks.dc` holds full values, not differences. With 40 written before and
                    // 37 now the difference is -3: magnitude 3, category 2.
                    const std::int32_t difference = blocks.dc[block] - written[c];
                    written[c] = blocks.dc[block];
                    const auto magnitude = static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
                    const auto category = static_cast<int>(std::bit_width(magnitude));
                    if (category >= kCategories) return false;
                    const int codeLength = dc.lengths[static_cast<std::size_t>(category)];
                    if (codeLength == 0) return false;
                    writer.write(dc.codes[static_cast<std::size_t>(category)], codeLength);
                    if (category > 0) {
                        // Negative differences are stored as difference + 2^category - 1: -3 in
                        // category 2 becomes 0, written as 00, while +3 is written as 11.
                        const std::int32_t extra = difference < 0 ? difference + (1 << category) - 1 : difference;
                        writer.write(static_cast<std::uint32_t>(extra), category);
                    }
                    writer.copy(bits, blocks.acFrom[block], blocks.acFrom[block] + blocks.acLength[block]);
                }
            }
            // An MCU at a restart point was coded against a prediction of 0, so its bits cannot
            // follow the MCU before it. With 25 MCUs across, an interval of 10 and columns 2 to 19
            // kept in row 1, columns 2, 5 and 15 are coded again and the rest copied.
            std::size_t runEnd = x + 1;
            while (runEnd < mcuRect.x1 && !(restart > 0 && (rowStart + runEnd) % restart == 0)) ++runEnd;
            if (runEnd > x + 1) {
                const std::size_t lastBlock = (rowStart + runEnd) * perMcu - 1;
                writer.copy(bits, blocks.mcuStart[rowStart + x + 1], blocks.acFrom[lastBlock] + blocks.acLength[lastBlock]);
                // The run's last block of each component is the next one's predecessor.
                std::size_t componentEnd = (rowStart + runEnd - 1) * perMcu;
                // With 4, 1 and 1 blocks per component, `componentEnd` moves on by 4, 5 and 6, so
                // blocks 3, 4 and 5 of the run's last MCU are read.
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
std::optional<JpegCut> copyBlocks(std::span<const std::uint8_t> jpeg, Header& header, std::size_t mcusAcross,
                                      const PixelRect& mcus, const PixelRect& kept) {
    // Takes the header by reference and moves `head` out of it, so the header serves for one cut
    // only; its scan and tables stay in place for `writeKept`.
    if (!header.supported || jpeg.size() >= kMostBytes) return std::nullopt;
    const std::shared_ptr<const Walk> walked = walkOf(jpeg, header, mcusAcross, mcus.y1);
    if (!walked) return std::nullopt;

    JpegCut cut{std::move(header.head), kept};
    std::vector<std::uint8_t>& out = cut.bytes;
    const std::uint32_t width = kept.x1 - kept.x0;
    const std::uint32_t height = kept.y1 - kept.y0;
    // The frame stores height before width, high byte first. Both fit 16 bits, being no larger
    // than the source's.
    out[header.sizeAt] = static_cast<std::uint8_t>(height >> 8);
    out[header.sizeAt + 1] = static_cast<std::uint8_t>(height & 0xff);
    out[header.sizeAt + 2] = static_cast<std::uint8_t>(width >> 8);
    out[header.sizeAt + 3] = static_cast<std::uint8_t>(width & 0xff);
    // Only an estimate, the kept share of the columns plus a tenth and some room; the vector still
    // grows if it falls short.
    out.reserve(out.size() + jpeg.size() * (mcus.x1 - mcus.x0) / mcusAcross * 11 / 10 + 1024);
    StuffingBitWriter writer(out);
    if (!writeKept(walked->source, walked->blocks, header, mcusAcross, mcus, writer)) return std::nullopt;
    // The last bits must be out before the end marker, which has to start on a whole byte.
    writer.finish();
    out.push_back(0xff);
    out.push_back(kEoi);
    return cut;
}

}  // namespace

// Works out the rectangle first and then tries the copy, so `kept` is given even when `cut` is not
// and another lossless method can be handed the same rectangle.
BlockCopy copyJpegBlocks(std::span<const std::uint8_t> jpeg, const PixelRect& wanted) {
    std::optional<Header> header = readHeader(jpeg);
    if (!header) return {};
    // The near edges are clamped too, so a rectangle wholly outside the picture comes out empty
    // and is refused below.
    const std::uint32_t x0 = std::min(wanted.x0, header->width);
    const std::uint32_t x1 = std::min(wanted.x1, header->width);
    const std::uint32_t y0 = std::min(wanted.y0, header->height);
    const std::uint32_t y1 = std::min(wanted.y1, header->height);
    if (x1 <= x0 || y1 <= y0) return {};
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
    // Rounds the near edges down and the far ones up: columns 20 to 50 with 16-pixel MCUs become
    // MCUs 1 to 4, pixels 16 to 64.
    PixelRect mcus{x0 / mcuWidth, y0 / mcuHeight, (x1 + mcuWidth - 1) / mcuWidth, (y1 + mcuHeight - 1) / mcuHeight};
    // Most decoders draw a subsampled picture's colour between the samples on
    // either side of a pixel: at a wanted edge that falls on an MCU's edge the
    // sample beyond it is needed too, or the edge's pixels come out a shade off.
    const auto between = [&](auto coarser) { return std::any_of(header->frame.begin(), header->frame.end(), coarser); };
    if (between([&](const Component& c) { return c.h < hMax; })) {
        // A wanted edge at 32 with 16-pixel MCUs lies on MCU 2's edge, so MCU 1 is kept as well;
        // an edge at 36 already has its neighbouring samples inside MCU 2.
        if (x0 == mcus.x0 * mcuWidth && mcus.x0 > 0) --mcus.x0;
        if (x1 == mcus.x1 * mcuWidth && mcus.x1 < mcusAcross) ++mcus.x1;
    }
    if (between([&](const Component& c) { return c.v < vMax; })) {
        if (y0 == mcus.y0 * mcuHeight && mcus.y0 > 0) --mcus.y0;
        if (y1 == mcus.y1 * mcuHeight && mcus.y1 < mcusDown) ++mcus.y1;
    }
    const PixelRect kept{mcus.x0 * mcuWidth, mcus.y0 * mcuHeight, std::min(mcus.x1 * mcuWidth, header->width),
                         std::min(mcus.y1 * mcuHeight, header->height)};
    // Comes before the check of `supported`, so a progressive picture, for example, is also given
    // back whole, its restart markers included.
    if (mcus.x0 == 0 && mcus.y0 == 0 && mcus.x1 == mcusAcross && mcus.y1 == mcusDown) {
        return BlockCopy{kept, JpegCut{std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), kept}};
    }
    return BlockCopy{kept, copyBlocks(jpeg, *header, mcusAcross, mcus, kept)};
}

}  // namespace sheetcleave::imaging
