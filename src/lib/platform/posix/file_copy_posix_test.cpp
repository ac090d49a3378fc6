/*
 * Tests what depends on the system underneath: a copy by shared extents on a btrfs image mounted
 * for the test, and a write that fails halfway because of a lowered file size limit. The first
 * needs root, mkfs.btrfs and a loop device, and is skipped where one is missing. Both change state
 * outside the test's own objects (a mount, or the process's limit and signal handling), which has
 * to be put back before anything else runs.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/file_copy.hpp"

namespace sheetcleave::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> patterned(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::minstd_rand random(11);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// True only when the shell command ends with status 0; its output is thrown away.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class PosixCopy : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("sheetcleave-copy-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override {
        // Unmounting comes first: remove_all would otherwise empty the mounted image and then fail
        // on the busy mount point.
        if (mounted_) run("umount " + (folder_ / "mnt").string());
        fs::remove_all(folder_);
    }

    fs::path folder_;
    bool mounted_ = false;
};

// A file system whose files share extents: the copy is a clone, and still
// the file's bytes followed by the update.
TEST_F(PosixCopy, ClonesWhereTheFileSystemSharesExtents) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a btrfs image needs root";
    const fs::path image = folder_ / "btrfs.img";
    const fs::path mount = folder_ / "mnt";
    fs::create_directory(mount);
    if (!run("truncate -s 128M " + image.string()) || !run("mkfs.btrfs -q " + image.string())) {
        GTEST_SKIP() << "no mkfs.btrfs here (btrfs-progs, scripts/install-deps.sh)";
    }
    if (!run("mount -o loop " + image.string() + " " + mount.string())) {
        GTEST_SKIP() << "a loop device cannot be mounted here (a container without loop devices?)";
    }
    // Set only once the mount has succeeded, so that TearDown after a skip does not try to
    // unmount.
    mounted_ = true;
    const fs::path source = mount / "scan.pdf";
    // 8388685 bytes, not a whole number of 4096-byte blocks, so the update begins inside a block
    // the clone shares with the source. The last check shows that writing there leaves the source
    // alone.
    const std::vector<std::uint8_t> input = patterned((std::size_t{8} << 20) + 77);
    const std::vector<std::uint8_t> update = patterned(3000);
    write(source, input);
    FileState state;
    ASSERT_FALSE(fileStateOf(source, state));

    // No way is named, so this also checks that the default lets a clone be tried.
    const CopyResult result = copyToNewFile(source, state, update, mount / "out.pdf");

    ASSERT_TRUE(result.ok()) << result.error.message();
    EXPECT_EQ(result.way, CopyWay::Clone);
    std::vector<std::uint8_t> expected = input;
    expected.insert(expected.end(), update.begin(), update.end());
    EXPECT_EQ(read(mount / "out.pdf"), expected);
    EXPECT_EQ(read(source), input);
}

// A write refused halfway (here the file size limit, as a full disk would):
// the reason comes back and no partial file is left.
TEST_F(PosixCopy, LeavesNoPartialFileWhenAWriteFailsMidway) {
    const fs::path source = folder_ / "scan.pdf";
    const std::vector<std::uint8_t> input = patterned(std::size_t{4} << 20);
    write(source, input);
    FileState state;
    ASSERT_FALSE(fileStateOf(source, state));

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // 2 MiB of the 4 MiB input. The buffered loop gets two pieces of 1 MiB through, and the third,
    // at offset 2097152, is refused. Only the soft limit is lowered, so it can be raised again
    // without privilege.
    limited.rlim_cur = input.size() / 2;
    // Past the limit a write fails with EFBIG instead of the signal ending the process.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Results are only collected while the limit holds and checked after it is lifted: a fatal
    // assertion in the loop would return with the whole process still limited.
    std::vector<CopyResult> results;
    for (const CopyWay way : {CopyWay::Kernel, CopyWay::ReadWrite}) {
        results.push_back(copyToNewFile(source, state, patterned(100), folder_ / "out.pdf", way));
    }
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);

    for (const CopyResult& result : results) {
        EXPECT_EQ(result.error, std::errc::file_too_large) << result.error.message();
        EXPECT_FALSE(result.changed);
    }
    // One check covers both ways: a file left by the first would have made the second fail with
    // file_exists, not file_too_large.
    EXPECT_FALSE(fs::exists(folder_ / "out.pdf"));
    EXPECT_EQ(read(source), input);
}

}  // namespace
}  // namespace sheetcleave::platform
