// The lossless cut's table of cases (tests/jpeg-cut/cases.txt), which the
// page's WebAssembly build of the same code runs too
// (page/src/imaging/jpeg-cut-table.test.ts): the same bytes and rectangle
// from both, and here what the coefficient road adds.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/jpeg_crop.hpp"

namespace sheetcleave::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The directory that holds cases.txt, the source pictures in pictures/ and the expected copies in
// cuts/.
const std::string kTable = SHEETCLEAVE_JPEG_CUT_CASES;

// One row, its words in the order of these fields: name, picture, four wanted edges, road, four
// kept edges.
struct Case {
    std::string name;
    std::string picture;
    PixelRect wanted;
    std::string road;
    PixelRect kept;
};

// Names the row in GoogleTest's messages.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// A file that cannot be opened gives no bytes, which the test catches as an empty picture or a
// mismatch with the cut.
Bytes fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), {});
}

// A rectangle's four edges, or none where the table writes "-".
PixelRect rectIn(std::istringstream& line) {
    std::string edges[4];
    // Four words are taken before the dash is looked at, so a lone "-" works only in the last
    // column, where the other edges stay empty.
    line >> edges[0] >> edges[1] >> edges[2] >> edges[3];
    if (edges[0] == "-") return {};
    return {static_cast<std::uint32_t>(std::stoul(edges[0])), static_cast<std::uint32_t>(std::stoul(edges[1])),
            static_cast<std::uint32_t>(std::stoul(edges[2])), static_cast<std::uint32_t>(std::stoul(edges[3]))};
}

std::vector<Case> cases() {
    std::vector<Case> read;
    std::ifstream table(kTable + "/cases.txt");
    for (std::string text; std::getline(table, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream line(text);
        Case row;
        line >> row.name >> row.picture;
        row.wanted = rectIn(line);
        line >> row.road;
        row.kept = rectIn(line);
        read.push_back(row);
    }
    return read;
}

class JpegCutTable : public testing::TestWithParam<Case> {};

TEST_P(JpegCutTable, CutsAsTheTableSays) {
    const Case& row = GetParam();
    const Bytes picture = fileBytes(kTable + "/pictures/" + row.picture);
    ASSERT_FALSE(picture.empty()) << row.picture;
    const std::optional<JpegCut> copied = copyJpegBlocks(picture, row.wanted).cut;
    const std::optional<JpegCut> cut = cutJpeg(picture, row.wanted);
    // The block copy alone must give the stored bytes, and cutJpeg must pass them on unchanged.
    if (row.road == "copy") {
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->bytes, fileBytes(kTable + "/cuts/" + row.name + ".jpg"));
        EXPECT_EQ(copied->kept, row.kept);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->bytes, copied->bytes);
    } else if (row.road == "shell") {
        // The copy gives no cut, so cutJpeg's result comes from cutCoefficients; its rectangle is
        // compared, its bytes are not.
        EXPECT_FALSE(copied);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->kept, row.kept);
    } else {
        // An unknown road fails here, so a misspelt row cannot pass as a refusal.
        ASSERT_EQ(row.road, "none");
        EXPECT_FALSE(copied);
        EXPECT_FALSE(cut);
    }
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, and each must be
// unique: rows "a-b" and "a.b" would both become "a_b" and clash.
std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegCutTable, testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace sheetcleave::imaging
