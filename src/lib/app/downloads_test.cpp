/*
 * Checks the naming, moving and reporting of downloads. The name and JSON tests work on strings
 * alone, while the PublishDownload tests move real files in a folder made anew for each test and
 * removed after it. Names outside ASCII are written as escaped UTF-8 bytes and compared through
 * utf8Of, so the expected values do not depend on the encoding of this source.
 */
#include "app/downloads.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace sheetcleave {
namespace {

struct NameCase {
    const char* name;
    const char* input;
    unsigned n;
    const char* expected;
};

class NumberedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NumberedName, PutsTheNumberBeforeTheLastExtension) {
    const auto& c = GetParam();
    EXPECT_EQ(numberedFileName(c.input, c.n), c.expected);
}

// The lambda names each test after its row, so a row's name must be unique and hold only letters,
// digits and underscores, as GoogleTest asks.
INSTANTIATE_TEST_SUITE_P(Downloads, NumberedName,
                         ::testing::Values(NameCase{"first_try_is_the_name", "scan_A4.pdf", 0, "scan_A4.pdf"},
                                           NameCase{"first_number", "scan_A4.pdf", 1, "scan_A4 (1).pdf"},
                                           NameCase{"tenth", "scan_A4.pdf", 10, "scan_A4 (10).pdf"},
                                           NameCase{"no_extension", "README", 2, "README (2)"},
                                           NameCase{"hidden_file", ".config", 1, ".config (1)"},
                                           NameCase{"two_dots", "a.tar.gz", 1, "a.tar (1).gz"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DownloadFileName, KeepsOnlyTheFileName) {
    EXPECT_EQ(downloadFileName("scan_A4.pdf"), "scan_A4.pdf");
    EXPECT_EQ(downloadFileName("../../.profile"), ".profile");
    EXPECT_EQ(downloadFileName("/etc/passwd"), "passwd");
    EXPECT_EQ(downloadFileName(""), "download");
    EXPECT_EQ(downloadFileName("dir/.."), "download");
    // Nothing follows the last separator, so this ends like the empty suggestion above.
    EXPECT_EQ(downloadFileName("folder/"), "download");
    // A Windows path is no way out either, wherever the program runs.
    EXPECT_EQ(downloadFileName("..\\..\\evil.pdf"), "evil.pdf");
    EXPECT_EQ(downloadFileName("C:\\Users\\someone\\scan_A4.pdf"), "scan_A4.pdf");
    // Both separators count and the later one wins: the cut falls at the backslash and leaves
    // "..", which is refused as a name.
    EXPECT_EQ(downloadFileName("a/b\\.."), "download");
}

class PublishDownload : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("sheetcleave-downloads-" + std::to_string(std::random_device{}()));
        // create_directory gives false for a folder that already exists, so a test body does not
        // run among leftovers of another run.
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::filesystem::path& path, std::string_view text) { std::ofstream(path) << text; }
    // Reads the whole file, white space included. A file that cannot be opened reads as an empty
    // string, so compare with text that is not empty.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path folder_;
};

// With n = 0 and n = 1 taken, the third try is the first to succeed. The contents are compared as
// well as the names, since a replaced file would still exist under its old name.
TEST_F(PublishDownload, TakesTheFirstFreeNameAndLeavesExistingFilesAlone) {
    write(folder_ / "scan_A4.pdf", "first");
    write(folder_ / "scan_A4 (1).pdf", "second");
    write(folder_ / ".part", "third");

    const auto saved = publishDownload(folder_ / ".part", folder_, "scan_A4.pdf");

    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(saved.value(), folder_ / "scan_A4 (2).pdf");
    EXPECT_EQ(read(folder_ / "scan_A4.pdf"), "first");
    EXPECT_EQ(read(folder_ / "scan_A4 (1).pdf"), "second");
    EXPECT_EQ(read(folder_ / "scan_A4 (2).pdf"), "third");
    EXPECT_FALSE(std::filesystem::exists(folder_ / ".part"));
}

// Names come from the web view in UTF-8; the file must carry the same name,
// not its bytes read in some code page.
TEST_F(PublishDownload, KeepsANameThatIsNotAscii) {
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the "f" of "fung" is one.
    const std::string name = "Pr\xC3\xBC" "fung \xD0\xBA\xD0\xBB\xD0\xB0\xD1\x81 \xE8\xA9\xA6\xE9\xA8\x93_A4.pdf";
    write(folder_ / ".part", "scan");

    const auto saved = publishDownload(folder_ / ".part", folder_, name);

    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(utf8Of(saved.value().filename()), name);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(utf8Of(entry.path().filename()));
    // Comparing the whole listing also shows that ".part" is gone and that no second file was
    // made.
    EXPECT_EQ(names, std::vector<std::string>{name});
}

// A missing source gives an error other than file_exists, so the search stops at its first
// candidate, whose path the message carries.
TEST_F(PublishDownload, FailsWithoutCreatingTheFinalName) {
    const auto saved = publishDownload(folder_ / "missing.part", folder_, "scan_A4.pdf");

    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("scan_A4.pdf"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// Only strings are compared; the folder need not exist. Just the last part of the saved path is
// told, and the backslashes in the second raw string are the JSON escapes themselves.
TEST(DownloadEndedJson, NamesTheFileOnDiskOrWhyNothingWasSaved) {
    const std::filesystem::path folder = "/home/ana/Downloads";
    const DownloadOutcome saved{.fileName = "exam_A4.pdf", .folder = folder, .saved = folder / "exam_A4 (1).pdf",
                                .address = "sheetcleave://localhost/handed/a/download/b?name=exam_A4.pdf"};
    EXPECT_EQ(downloadEndedJson(saved),
              R"({"address":"sheetcleave://localhost/handed/a/download/b?name=exam_A4.pdf","saved":"exam_A4 (1).pdf"})");
    const DownloadOutcome failed{.fileName = "x.pdf", .folder = folder, .saved = Error{"the \"disk\" is full"},
                                 .address = "blob:sheetcleave://localhost/1"};
    EXPECT_EQ(downloadEndedJson(failed), R"({"address":"blob:sheetcleave://localhost/1","failure":"the \"disk\" is full"})");
}

}  // namespace
}  // namespace sheetcleave
