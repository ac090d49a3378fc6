/*
 * Checks copyToNewFile on a real file in a temporary folder: the target must hold the source's
 * bytes followed by the tail, and the source must stay as it was. SetUp writes the source and then
 * records its FileState, which the tests pass back as the state the copy must still find. The two
 * kinds of refusal are told apart in CopyResult: `changed` for a source that differs or is gone,
 * `error` for a target name already taken.
 */
#include "platform/file_copy.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace sheetcleave::platform {
namespace {

namespace fs = std::filesystem;

// A file larger than one buffer of the read and write loop, of bytes that
// differ from place to place, so that a piece written twice or at the wrong
// offset shows.
std::vector<std::uint8_t> patterned(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::minstd_rand random(7);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

class CopyToNewFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("sheetcleave-copy-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(folder_));
        source_ = folder_ / "scan.pdf";
        write(source_, input_);
        ASSERT_FALSE(fileStateOf(source_, state_));
    }
    void TearDown() override { fs::remove_all(folder_); }

    static void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        // The temporary stream closes at the end of this statement, so its buffer is written out
        // before fileStateOf looks at the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<std::uint8_t> read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::uint8_t> expectedOutput() const {
        std::vector<std::uint8_t> output = input_;
        output.insert(output.end(), update_.begin(), update_.end());
        return output;
    }

    fs::path folder_;
    fs::path source_;
    // 5243003 bytes: five full buffers of 1 MiB and a last piece of 123 bytes.
    const std::vector<std::uint8_t> input_ = patterned((std::size_t{5} << 20) + 123);
    const std::vector<std::uint8_t> update_ = patterned(4321);
    FileState state_;
};

TEST_F(CopyToNewFile, WritesTheFileFollowedByTheTailEachWay) {
    for (const CopyWay way : {CopyWay::Clone, CopyWay::Kernel, CopyWay::ReadWrite}) {
        SCOPED_TRACE(static_cast<int>(way));
        const fs::path target = folder_ / "out.pdf";
        const CopyResult result = copyToNewFile(source_, state_, update_, target, way);
        ASSERT_TRUE(result.ok()) << result.error.message();
        // Relies on CopyWay's values rising from the fastest way to the slowest, so falling back
        // to a slower way passes.
        EXPECT_GE(static_cast<int>(result.way), static_cast<int>(way)) << "a way faster than asked was taken";
        EXPECT_EQ(read(target), expectedOutput());
        EXPECT_EQ(read(source_), input_);
        // The next way needs the name free, since the copy refuses an existing target.
        fs::remove(target);
    }
}

TEST_F(CopyToNewFile, RefusesASourceThatIsNotTheOneExpectedAndLeavesNothing) {
    struct Case {
        const char* name;
        FileState expected;
    };
    // Each case is wrong in one field only: one byte too many, or one second (1000000
    // microseconds) too early.
    const Case cases[] = {
        {"another size", {state_.size + 1, state_.modifiedMicros}},
        {"another time", {state_.size, state_.modifiedMicros - 1000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CopyResult result = copyToNewFile(source_, c.expected, update_, folder_ / "out.pdf");
        EXPECT_TRUE(result.changed);
        EXPECT_FALSE(fs::exists(folder_ / "out.pdf"));
    }
    fs::remove(source_);
    EXPECT_TRUE(copyToNewFile(source_, state_, update_, folder_ / "out.pdf").changed) << "a source gone";
    EXPECT_FALSE(fs::exists(folder_ / "out.pdf"));
}

TEST_F(CopyToNewFile, NeverReplacesAnExistingFile) {
    const fs::path taken = folder_ / "taken.pdf";
    write(taken, update_);

    // The state matches here, so the taken name is the only reason left to refuse.
    const CopyResult result = copyToNewFile(source_, state_, {}, taken);

    EXPECT_TRUE(result.error);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(read(taken), update_);
}

}  // namespace
}  // namespace sheetcleave::platform
