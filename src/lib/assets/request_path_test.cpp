/*
 * Pins down how an address becomes a table key, in two steps tested apart: requestPath gives a
 * relative path, and assetKey gives the key for such a path. Both run as parameterized suites,
 * where a new case is one more row. The query, percent-coding and UTF-8 helpers have plain tests
 * on literal bytes. No state is shared between tests, so they can run in any order.
 */
#include "request_path.hpp"

#include <gtest/gtest.h>

namespace sheetcleave {
namespace {

constexpr std::string_view kOrigin = "sheetcleave://localhost";

// `name` becomes part of the test's name, so it must be unique in its suite and hold only letters,
// digits and underscores.
struct PathCase {
    const char* name;
    std::string address;
    std::string path;
};
// GoogleTest finds this by argument-dependent lookup; without it a failure would show the struct's
// raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }


class RequestPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RequestPathTest, NamesThePath) {
    EXPECT_EQ(requestPath(GetParam().address, kOrigin), GetParam().path);
}

// The order of steps shows in "/%2F": the trailing "/" is looked for before decoding, so the
// decoded one survives as "/". Literals such as "\xBD" "a" are split because a hex escape would
// swallow the "a" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RequestPathTest,
    ::testing::Values(
        PathCase{"root_without_slash", "sheetcleave://localhost", "index.html"},
        PathCase{"root_with_slash", "sheetcleave://localhost/", "index.html"},
        PathCase{"plain_file", "sheetcleave://localhost/assets/a.js", "assets/a.js"},
        PathCase{"query_and_fragment_cut", "sheetcleave://localhost/a.js?v=2#top", "a.js"},
        PathCase{"fragment_before_query", "sheetcleave://localhost/a.js#x?y", "a.js"},
        PathCase{"one_trailing_slash_removed", "sheetcleave://localhost/a.css/", "a.css"},
        PathCase{"only_one_trailing_slash_removed", "sheetcleave://localhost/a.css//", "a.css/"},
        PathCase{"percent_encoded_letter", "sheetcleave://localhost/%61ssets", "assets"},
        PathCase{"lone_percent_stays", "sheetcleave://localhost/100%", "100%"},
        PathCase{"percent_with_one_digit_stays", "sheetcleave://localhost/a%4", "a%4"},
        PathCase{"percent_with_non_hex_stays", "sheetcleave://localhost/a%zz", "a%zz"},
        PathCase{"encoded_utf8", "sheetcleave://localhost/%C3%A9", "\xC3\xA9"},
        PathCase{"invalid_utf8_replaced", "sheetcleave://localhost/%FFa", "\xEF\xBF\xBD" "a"},
        PathCase{"truncated_utf8_replaced_once", "sheetcleave://localhost/%E2%82", "\xEF\xBF\xBD"},
        PathCase{"encoded_slash_after_root", "sheetcleave://localhost/%2F", "/"},
        PathCase{"other_origin", "http://example.com/a.js", "index.html"},
        PathCase{"origin_prefix_of_other_host", "sheetcleave://localhostile/a.js", "index.html"},
        PathCase{"empty_address", "", "index.html"}),
    [](const auto& param_info) { return param_info.param.name; });

struct KeyCase {
    const char* name;
    std::string path;
    std::string key;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }


class AssetKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AssetKeyTest, BuildsTheKey) { EXPECT_EQ(assetKey(GetParam().path), GetParam().key); }

// "x/../index.html" keeps its "..", so it does not become the key of "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetKeyTest,
    ::testing::Values(KeyCase{"simple", "index.html", "/index.html"},
                      KeyCase{"nested", "assets/a.js", "/assets/a.js"},
                      KeyCase{"empty_segments_dropped", "assets//a.js", "/assets/a.js"},
                      KeyCase{"dot_segments_dropped", "./assets/./a.js", "/assets/a.js"},
                      KeyCase{"backslash_separates", "assets\\a.js", "/assets/a.js"},
                      KeyCase{"dotdot_kept", "x/../index.html", "/x/../index.html"},
                      KeyCase{"leading_slash_not_doubled", "/a.js", "/a.js"},
                      KeyCase{"empty", "", "/"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(QueryParameter, FindsTheNamedParameterPercentDecoded) {
    EXPECT_EQ(queryParameter("/x?scale=8", "scale"), "8");
    EXPECT_EQ(queryParameter("/x?a=1&name=scan%20%C3%A9_A4.pdf#top", "name"), "scan \xC3\xA9_A4.pdf");
    // A parameter without "=" is present but empty, which differs from the nullopt of an absent
    // one.
    EXPECT_EQ(queryParameter("/x?name&b=2", "name"), "");
    EXPECT_EQ(queryParameter("/x?names=1&b=2", "name"), std::nullopt);
    // The "?" comes after "#", so it belongs to the fragment and starts no query.
    EXPECT_EQ(queryParameter("/x#?name=1", "name"), std::nullopt);
    EXPECT_EQ(queryParameter("/x", "name"), std::nullopt);
}

TEST(PercentEncode, KeepsOnlyTheUnreservedBytes) {
    EXPECT_EQ(percentEncode("the file: \"a/b\" \xC3\xA9~-._"), "the%20file%3A%20%22a%2Fb%22%20%C3%A9~-._");
    // The round trip holds for bytes that are not UTF-8, as 0xFF shows.
    EXPECT_EQ(percentDecode(percentEncode("any\x01\xFF bytes")), "any\x01\xFF bytes");
}

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachBrokenSequence) {
    EXPECT_EQ(utf8Lossy("plain"), "plain");
    EXPECT_EQ(utf8Lossy("\xE2\x9D\xA4\xEF\xB8\x8F"), "\xE2\x9D\xA4\xEF\xB8\x8F");
    // Overlong encoding, surrogate and a code point past U+10FFFF are invalid.
    EXPECT_EQ(utf8Lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // After 0xED only 0x80 to 0x9F may follow, so 0xA0 ends the sequence at one byte, and both
    // leftover continuation bytes are replaced singly: three in all.
    EXPECT_EQ(utf8Lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // 0xF4 allows at most 0x8F next, so 0x90 leaves four separate errors.
    EXPECT_EQ(utf8Lossy("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // A truncated sequence before a valid character is one replacement.
    EXPECT_EQ(utf8Lossy("\xE2\x82" "A"), "\xEF\xBF\xBD" "A");
}

}  // namespace
}  // namespace sheetcleave
