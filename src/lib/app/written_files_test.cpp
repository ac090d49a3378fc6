/*
 * Tests the parsing of "/written" addresses and the table of files that are written piece by piece
 * into a folder. The fixture gives each test a randomly named folder and predictable ids, and its
 * append helper takes one piece through beginAppend, appendToWritten and endAppend, in that order.
 * The cases then check what take, find, drop and count give between and after those calls, the
 * bounds on number and size, and what stays on disk once the table is gone.
 */
#include "app/written_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace sheetcleave {
namespace {

// The bare prefix gives a target with neither id nor name, one segment gives the id, and a second
// gives the name, percent-decoded.
TEST(ParseWrittenTarget, SplitsTheThreeShapesAndRefusesTheRest) {
    EXPECT_EQ(parseWrittenTarget("/written"), (WrittenTarget{}));
    EXPECT_EQ(parseWrittenTarget("/written/abc"), (WrittenTarget{"abc", std::nullopt}));
    EXPECT_EQ(parseWrittenTarget("/written/abc/scan_A4.pdf"), (WrittenTarget{"abc", "scan_A4.pdf"}));
    EXPECT_EQ(parseWrittenTarget("/written/abc/r%C3%A9sum%C3%A9%20A4.pdf"), (WrittenTarget{"abc", "résumé A4.pdf"}));
    // An encoded slash is part of the name; the download's name rules drop any folder.
    EXPECT_EQ(parseWrittenTarget("/written/abc/..%2Fx.pdf"), (WrittenTarget{"abc", "../x.pdf"}));
    // An empty segment is refused rather than ignored, so a trailing slash is not the same
    // address, and "/writtenabc" merely begins with the same letters.
    for (const char* other : {"/written/", "/written//x", "/written/abc/", "/written/abc/x/y", "/writtenabc",
                              "/handed/abc", "/"}) {
        EXPECT_EQ(parseWrittenTarget(other), std::nullopt) << other;
    }
}

class WrittenFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random parent keeps runs apart. Nothing is created here, so a test that needs the
        // folder relies on create() to make it.
        folder_ = std::filesystem::temp_directory_path() /
                  ("sheetcleave-written-" + std::to_string(std::random_device{}())) / "Downloads";
    }
    // Removes the random parent, and with it "Downloads" and whatever a test put there.
    void TearDown() override { std::filesystem::remove_all(folder_.parent_path()); }

    // Each returned function keeps its own counter, so the ids of a table are "id1", "id2" and so
    // on.
    std::function<std::string()> ids() {
        return [n = 0]() mutable { return "id" + std::to_string(++n); };
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces become the default iterator, which marks the end of the stream.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Appends as the shell does: begun on its thread, written off it, ended on it.
    static void append(WrittenFiles& files, const std::string& id, std::string_view text) {
        Result<WrittenFiles::Append> begun = files.beginAppend(id);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(begun) << begun.error().message;
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // The size from beginAppend says how much the file holds so far; the new total, or the
        // error, goes back through endAppend.
        files.endAppend(id, appendToWritten(begun.value().path, begun.value().size, bytes));
    }
    // Counts hidden files too. The iterator throws when the folder does not exist, so a test must
    // have made it first.
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }

    std::filesystem::path folder_;
};

TEST_F(WrittenFilesTest, PiecesGoInOrderIntoAHiddenFileThatTheDownloadTakes) {
    WrittenFiles files(folder_, ids());
    Result<std::string> id = files.create();  // the folder is made when missing
    ASSERT_TRUE(id) << id.error().message;
    append(files, id.value(), "%PDF-1.7\n");
    append(files, id.value(), "1 0 obj\n");
    append(files, id.value(), "%%EOF\n");

    const std::optional<std::filesystem::path> taken = files.take(id.value());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->parent_path(), folder_);
    EXPECT_EQ(taken->filename().string().front(), '.');
    EXPECT_EQ(read(*taken), "%PDF-1.7\n1 0 obj\n%%EOF\n");
    // Taken once: the file is the download's now, and the table forgets it.
    EXPECT_EQ(files.take(id.value()), std::nullopt);
    EXPECT_FALSE(files.beginAppend(id.value()));
    EXPECT_EQ(files.count(), 0u);
    EXPECT_TRUE(std::filesystem::exists(*taken));
}

TEST_F(WrittenFilesTest, OnePieceAtATimeAndNothingTakenMeanwhile) {
    WrittenFiles files(folder_, ids());
    const std::string id = files.create().value();
    // From here until endAppend the id is busy: a second begin, a take and a find all come back
    // empty-handed.
    Result<WrittenFiles::Append> first = files.beginAppend(id);
    ASSERT_TRUE(first);
    EXPECT_FALSE(files.beginAppend(id));
    EXPECT_EQ(files.take(id), std::nullopt);
    EXPECT_EQ(files.find(id), std::nullopt);
    // No bytes are written; the 3 only plays the new size a finished piece would report, which is
    // enough to free the id for the next one.
    files.endAppend(id, Result<std::uint64_t>(std::uint64_t{3}));
    EXPECT_TRUE(files.beginAppend(id));
    EXPECT_FALSE(files.beginAppend("unknown"));
}

TEST_F(WrittenFilesTest, AFailedPieceOrADropLetsTheFileGo) {
    WrittenFiles files(folder_, ids());
    const std::string failed = files.create().value();
    ASSERT_TRUE(files.beginAppend(failed));
    // An error in place of a size makes the table forget the file.
    files.endAppend(failed, Error{"disk full"});
    EXPECT_EQ(files.find(failed), std::nullopt);

    const std::string dropped = files.create().value();
    files.drop(dropped);
    EXPECT_EQ(files.find(dropped), std::nullopt);

    // Dropped while a piece is on its way: it goes once the piece has been written.
    const std::string busy = files.create().value();
    Result<WrittenFiles::Append> begun = files.beginAppend(busy);
    files.drop(busy);
    files.endAppend(busy, appendToWritten(begun.value().path, 0, std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(files.count(), 0u);
    // Covers all three files: the failed, the dropped and the busy one have left the disk as well
    // as the table.
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(WrittenFilesTest, BoundedInNumberAndSizeAndRemovedAtTheEnd) {
    std::filesystem::path kept;
    {
        WrittenFiles files(folder_, ids());
        std::vector<std::string> made;
        for (std::size_t i = 0; i < kMaxWrittenFiles; ++i) made.push_back(files.create().value());
        // Beyond the bound the oldest goes, unless a piece is on its way to it.
        ASSERT_TRUE(files.beginAppend(made[0]));
        const std::string next = files.create().value();
        EXPECT_EQ(files.count(), kMaxWrittenFiles);
        EXPECT_TRUE(files.find(next));
        EXPECT_EQ(files.find(made[1]), std::nullopt);
        files.endAppend(made[0], Result<std::uint64_t>(std::uint64_t{0}));
        EXPECT_TRUE(files.find(made[0]));
        // No piece was written to any of these, so create() itself puts the file on disk, and
        // letting made[1] go deleted its file.
        EXPECT_EQ(filesInFolder(), kMaxWrittenFiles);
        kept = files.take(next).value();
    }
    // The table's end removes what it still keeps, not what a download took.
    EXPECT_EQ(filesInFolder(), 1u);
    EXPECT_TRUE(std::filesystem::exists(kept));

    const std::filesystem::path path = folder_ / "big";
    const std::vector<std::uint8_t> two{1, 2};
    // Two bytes after kMaxWrittenBytes - 1 would end one byte over the bound, and the refusal
    // comes before a file is made. After kMaxWrittenBytes - 2 they end exactly on it and fit.
    EXPECT_FALSE(appendToWritten(path, kMaxWrittenBytes - 1, two));
    EXPECT_FALSE(std::filesystem::exists(path));
    Result<std::uint64_t> fits = appendToWritten(path, kMaxWrittenBytes - 2, two);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits.value(), kMaxWrittenBytes);
}

TEST_F(WrittenFilesTest, AFolderThatCannotBeMadeSaysWhy) {
    std::filesystem::create_directories(folder_.parent_path());
    // A regular file now holds the folder's name, so no "sub" can be made below it. Only the
    // parent was created, which leaves that name free.
    std::ofstream(folder_) << "a file where the folder should be";
    WrittenFiles files(folder_ / "sub", ids());
    Result<std::string> id = files.create();
    ASSERT_FALSE(id);
    EXPECT_FALSE(id.error().message.empty());
}

}  // namespace
}  // namespace sheetcleave
