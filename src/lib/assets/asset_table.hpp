#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sheetcleave {

// One file of the built page: its "/"-rooted key (for example
// "/assets/index-ab12CD34.js") and its bytes as one complete Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
};

// Read-only map from asset key to compressed bytes. Keys compare byte for byte,
// letter case included; lookups are exact matches only. The entries must be
// sorted by key (the generator writes them that way) and outlive the table.
class AssetTable {
public:
    constexpr AssetTable() = default;
    explicit constexpr AssetTable(std::span<const AssetEntry> sortedEntries) : entries_(sortedEntries) {}

    const AssetEntry* find(std::string_view key) const;
    std::span<const AssetEntry> entries() const { return entries_; }

private:
    std::span<const AssetEntry> entries_;
};

// Decompresses one complete Brotli stream. Gives nothing for a stream that is
// corrupt, truncated or followed by trailing bytes.
std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> compressed);

}  // namespace sheetcleave
