// The table compiled into the application holds exactly the built page folder:
// every file under its "/"-rooted key, decompressing to the same bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "assets/embedded_asset_table.hpp"

namespace fs = std::filesystem;

namespace sheetcleave {
namespace {

TEST(PageAssetTable, MatchesTheBuiltPageFolder) {
    const fs::path folder = SHEETCLEAVE_PAGE_DIR;
    std::set<std::string> onDisk;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // generic_string() separates folders with "/" on every platform, as the keys do.
        if (item.is_regular_file()) onDisk.insert("/" + fs::relative(item.path(), folder).generic_string());
    }
    std::set<std::string> inTable;
    std::string previous;
    for (const AssetEntry& entry : embeddedAssetTable().entries()) {
        // The strict comparison refuses duplicates, which the set below would hide, and, starting
        // from an empty string, an empty key. The binary search in find() depends on this order.
        EXPECT_LT(previous, entry.key) << "keys must be sorted and unique";
        previous = std::string(entry.key);
        inTable.insert(previous);
    }
    EXPECT_EQ(inTable, onDisk);

    for (const std::string& key : onDisk) {
        // The leading "/" must go, since joining a rooted path would replace the folder instead of
        // extending it.
        std::ifstream in(folder / key.substr(1), std::ios::binary);
        const std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const AssetEntry* entry = embeddedAssetTable().find(key);
        ASSERT_NE(entry, nullptr) << key;
        const auto bytes = decompressBrotli(entry->compressed);
        ASSERT_TRUE(bytes.has_value()) << key;
        // Compared inside EXPECT_TRUE so that a failure names the key and does not print two whole
        // files.
        EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == plain) << key;
    }
}

TEST(PageAssetTable, HoldsThePageDocumentAndTheLibraryModule) {
    EXPECT_NE(embeddedAssetTable().find("/index.html"), nullptr);
    bool hasModule = false;
    for (const AssetEntry& entry : embeddedAssetTable().entries()) {
        // Only the start and end of the key are compared, so the part between may change with the
        // build.
        hasModule = hasModule || (entry.key.starts_with("/assets/mupdf-wasm-") && entry.key.ends_with(".wasm"));
    }
    EXPECT_TRUE(hasModule);
}

}  // namespace
}  // namespace sheetcleave
