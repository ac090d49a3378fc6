// The permissions of a saved file, on each road the shell makes one: what a
// new file gets from the user's umask (0666 less it), as cp or a save dialog
// gives, never the 0600 of a temporary file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/downloads.hpp"
#include "app/written_files.hpp"
#include "platform/file_copy.hpp"

namespace sheetcleave {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The hidden file a road leaves in `folder`, complete, for publishDownload to move.
using Road = std::function<fs::path(const fs::path& folder, const fs::path& source)>;

fs::path copied(const fs::path& folder, const fs::path& source, platform::CopyWay way) {
    platform::FileState state;
    EXPECT_FALSE(platform::fileStateOf(source, state));
    const std::vector<std::uint8_t> update(100, 'u');
    const fs::path temporary = folder / ".sheetcleave-download-1";
    EXPECT_TRUE(platform::copyToNewFile(source, state, update, temporary, way).ok());
    return temporary;
}

fs::path writtenInPieces(const fs::path& folder, const fs::path&) {
    WrittenFiles written(folder, [] { return std::string("1"); });
    const std::string id = written.create().value();
    const std::vector<std::uint8_t> piece(100, 'w');
    const WrittenFiles::Append append = written.beginAppend(id).value();
    written.endAppend(id, appendToWritten(append.path, append.size, piece));
    return written.take(id).value();
}

TEST(SavedFileMode, IsWhatTheUmaskLeavesOnEveryRoad) {
    struct RoadCase {
        const char* name;
        Road make;
    };
    const RoadCase roads[] = {
        // A file the shell holds (handed, dropped, chosen in its chooser), one file or a stack's.
        {"appended, kernel copy", [](auto& f, auto& s) { return copied(f, s, platform::CopyWay::Kernel); }},
        {"appended, read and write", [](auto& f, auto& s) { return copied(f, s, platform::CopyWay::ReadWrite); }},
        // "Remove hidden content": the file written whole, in pieces.
        {"whole, in pieces", writtenInPieces},
    };
    const fs::path folder = fs::temp_directory_path() / ("sheetcleave-mode-" + std::to_string(std::random_device{}()));
    const mode_t before = umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const RoadCase& road : roads) {
            SCOPED_TRACE(std::string(road.name) + ", umask 0" + std::to_string(mask >> 3 & 7) + std::to_string(mask & 7));
            fs::create_directories(folder);
            std::ofstream(folder / "scan.pdf") << "%PDF-1.7 the user's file";
            umask(mask);
            const fs::path temporary = road.make(folder, folder / "scan.pdf");
            const Result<fs::path> saved = publishDownload(temporary, folder, "scan_A4.pdf");
            umask(022);
            ASSERT_TRUE(saved) << saved.error().message;
            struct stat status {};
            ASSERT_EQ(stat(saved.value().c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
            fs::remove_all(folder);
        }
    }
    umask(before);
}
#else
TEST(SavedFileMode, IsWhatTheUmaskLeavesOnEveryRoad) { GTEST_SKIP() << "Windows has no umask: files take the folder's ACL"; }
#endif

}  // namespace
}  // namespace sheetcleave
