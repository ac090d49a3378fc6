/*
 * Checks exact lookup in the asset table and Brotli decompression, using small tables and streams
 * built by the test helpers.
 */
#include "asset_table.hpp"

#include <gtest/gtest.h>

#include "test_tables.hpp"

namespace sheetcleave {
namespace {

TEST(AssetTable, FindsExactKeysOnly) {
    const testing::TestTable files({{"/a.js", "a"}, {"/b/c.css", "c"}, {"/index.html", "i"}});
    const AssetTable& table = files.table();
    ASSERT_NE(table.find("/a.js"), nullptr);
    EXPECT_EQ(table.find("/a.js")->key, "/a.js");
    EXPECT_NE(table.find("/b/c.css"), nullptr);
    EXPECT_EQ(table.find("/A.js"), nullptr);
    EXPECT_EQ(table.find("/a"), nullptr);
    EXPECT_EQ(table.find("a.js"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    // A default table has an empty span, so the search ends at once with no entry.
    EXPECT_EQ(AssetTable().find("/a.js"), nullptr);
}

TEST(DecompressBrotli, RoundTripsAndRefusesDamagedStreams) {
    // Longer than the decoder's 65,536-byte chunk, so the output takes more than one turn of its
    // loop.
    const std::string plain(100000, 'x');
    const auto stream = testing::brotli(plain);
    const auto out = decompressBrotli(stream);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(std::string(out->begin(), out->end()), plain);

    // The one-byte fallback tells a refusal, size 1, from a successful empty result, size 0.
    EXPECT_EQ(decompressBrotli(testing::brotli("")).value_or(std::vector<std::uint8_t>{1}).size(), 0u);

    auto truncated = stream;
    truncated.pop_back();
    EXPECT_FALSE(decompressBrotli(truncated).has_value());

    auto trailing = stream;
    trailing.push_back(0);
    EXPECT_FALSE(decompressBrotli(trailing).has_value());

    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(decompressBrotli(garbage).has_value());
    // No input at all counts as truncated, as even an empty file has a stream of some bytes.
    EXPECT_FALSE(decompressBrotli({}).has_value());
}

}  // namespace
}  // namespace sheetcleave
