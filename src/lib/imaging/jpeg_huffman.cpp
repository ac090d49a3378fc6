/*
 * Turns a DHT's code counts and symbols into tables for decoding and encoding, and can first widen
 * a DC table to all categories. The widening changes only the counts and symbols, so it has to run
 * before huffmanTable assigns codes from them.
 */
#include "imaging/jpeg_huffman.hpp"

#include <bit>

namespace sheetcleave::imaging::coding {

// Codes are handed out in order, doubling at each new length: counts 0, 2, 1 give 00, 01 and 100.
// `values` must hold at least as many symbols as the counts add up to, as it is read unchecked.
std::optional<Huffman> huffmanTable(const std::array<std::uint8_t, 16>& counts, std::vector<std::uint8_t> values) {
    Huffman table;
    // A length without codes keeps -1, which no code is at or below, so decodeAt passes over it.
    table.maxCode.fill(-1);
    std::int32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = counts[static_cast<std::size_t>(length - 1)];
        table.valueIndex[static_cast<std::size_t>(length)] = static_cast<std::int32_t>(index);
        table.minCode[static_cast<std::size_t>(length)] = code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            // More codes than the length holds: refused before one is looked up past the table.
            if (code >= (1 << length)) return std::nullopt;
            const std::uint8_t symbol = values[index];
            table.codes[symbol] = static_cast<std::uint16_t>(code);
            table.lengths[symbol] = static_cast<std::uint8_t>(length);
            if (length <= kLook) {
                const int shift = kLook - length;
                const auto first = static_cast<std::size_t>(code) << shift;
                const auto last = first + (std::size_t{1} << shift);
                // Each lookup that starts with this code gets its entry: 100 fills the 128 places
                // from 512 to 639.
                std::fill(table.look.begin() + static_cast<std::ptrdiff_t>(first),
                          table.look.begin() + static_cast<std::ptrdiff_t>(last), (length << 8) | symbol);
                std::fill(table.lookSkipping.begin() + static_cast<std::ptrdiff_t>(first),
                          table.lookSkipping.begin() + static_cast<std::ptrdiff_t>(last),
                          ((length + (symbol & 15)) << 8) | symbol);
            }
        }
        if (count > 0) table.maxCode[static_cast<std::size_t>(length)] = code - 1;
        code <<= 1;
    }
    table.values = std::move(values);
    return table;
}

// `values` must hold exactly as many symbols as `counts` adds up to, or the appended ones would
// pair with the wrong codes.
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
    // The first free code at the longest length: counts 0, 2, 1 give 5, which leaves room for 3 of
    // the 8.
    for (int length = 1; length <= longest; ++length) next = (next << 1) + counts[static_cast<std::size_t>(length - 1)];
    const std::int64_t room = (std::int64_t{1} << longest) - next;
    // One free code is split finely enough to leave its all-ones end unused: 3 missing categories
    // take 2 more bits, using 3 of 4 codes.
    const int added = longest + static_cast<int>(std::bit_width(missing.size()));
    if (room < 1 || added > 16) return;
    counts[static_cast<std::size_t>(added - 1)] =
        static_cast<std::uint8_t>(counts[static_cast<std::size_t>(added - 1)] + missing.size());
    // The new codes are longer than all the others, so their symbols go last and existing codes
    // stay as they were.
    values.insert(values.end(), missing.begin(), missing.end());
}

}  // namespace sheetcleave::imaging::coding
