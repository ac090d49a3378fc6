/*
 * Checks on the real file system that a move never replaces a file, and that ordinary names pass
 * through safeFileName unchanged. The move tests share a fixture that gives each test its own
 * temporary folder. They judge a move by its error code and by which files and contents are left,
 * the last of them with several threads at once.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace sheetcleave::platform {
namespace {

namespace fs = std::filesystem;

class MoveWithoutReplacing : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test runs at the same time apart. create_directory gives false
        // for a folder that already exists, which stops the test before its body.
        folder_ = fs::temp_directory_path() / ("sheetcleave-files-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write(const char* name, std::string_view text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is returned.
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return folder_ / name;
    }
    // A file that cannot be opened reads as empty text.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
};

TEST_F(MoveWithoutReplacing, MovesToAFreeName) {
    const fs::path from = write("part", "new");

    EXPECT_FALSE(moveWithoutReplacing(from, folder_ / "final.pdf"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read(folder_ / "final.pdf"), "new");
}

TEST_F(MoveWithoutReplacing, LeavesBothFilesWhenTheNameIsTaken) {
    const fs::path from = write("part", "new");
    const fs::path taken = write("final.pdf", "the user's");

    // The comparison goes through the portable error condition, so it does not depend on which
    // error category the platform uses.
    EXPECT_EQ(moveWithoutReplacing(from, taken), std::errc::file_exists);
    EXPECT_EQ(read(from), "new");
    EXPECT_EQ(read(taken), "the user's");
}

TEST_F(MoveWithoutReplacing, AMissingSourceIsAnotherError) {
    const std::error_code error = moveWithoutReplacing(folder_ / "missing", folder_ / "final.pdf");

    EXPECT_TRUE(error);
    // Callers try another name on file_exists, which would not help when the source is missing.
    EXPECT_NE(error, std::errc::file_exists);
    EXPECT_FALSE(fs::exists(folder_ / "final.pdf"));
}

// Many files raced to one name: exactly one takes it, every other stays put.
TEST_F(MoveWithoutReplacing, OfManyRacingForOneNameExactlyOneWins) {
    constexpr int kRacers = 8;
    std::vector<fs::path> sources;
    // Each file contains its own number, so the final file's content tells which one was moved.
    for (int i = 0; i < kRacers; ++i) sources.push_back(write(("part" + std::to_string(i)).c_str(), std::to_string(i)));
    // Sized before the threads start, so that each writes only its own element and needs no lock.
    std::vector<std::error_code> results(kRacers);
    {
        // The jthreads join at the end of this block, so the results are read only after every
        // move has ended.
        std::vector<std::jthread> racers;
        for (int i = 0; i < kRacers; ++i) {
            racers.emplace_back([&, i] { results[i] = moveWithoutReplacing(sources[i], folder_ / "final.pdf"); });
        }
    }

    int winners = 0;
    for (int i = 0; i < kRacers; ++i) {
        if (!results[i]) {
            ++winners;
            EXPECT_EQ(read(folder_ / "final.pdf"), std::to_string(i));
        } else {
            EXPECT_EQ(results[i], std::errc::file_exists);
            EXPECT_TRUE(fs::exists(sources[i]));
        }
    }
    EXPECT_EQ(winners, 1);
}

// What the program itself names its files on every system stays as it is.
TEST(SafeFileName, KeepsOrdinaryNames) {
    // The literal is split after \xBC because the "f" that follows would otherwise be read as
    // another hex digit.
    for (const char* name : {"scan_A4.pdf", "scan_A4 (12).pdf", ".config", "Pr\xC3\xBC" "fung_A4.pdf", "a.tar.gz"}) {
        EXPECT_EQ(safeFileName(name), name);
    }
}

}  // namespace
}  // namespace sheetcleave::platform
