/*
 * Checks the wording of the download messages and how their folders are shortened. The table
 * drives folderForDisplay alone; the other tests build a DownloadOutcome by hand, or pass a folder
 * and a reason, and compare the kind and text that come back. No file is created, since the code
 * under test works on the paths' text only.
 */
#include "app/download_message.hpp"

#include <gtest/gtest.h>

namespace sheetcleave {
namespace {

namespace fs = std::filesystem;

// Paths in the system's own form, so that the cases hold on every platform.
fs::path native(const char* generic) { return fs::path(generic).make_preferred(); }

struct FolderCase {
    const char* name;
    const char* folder;
    const char* home;
    const char* shown;
};

class FolderForDisplay : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderForDisplay, WritesTheHomeFolderAsTilde) {
    const auto& c = GetParam();
    // The expected text is converted as well, because folderForDisplay puts the system's preferred
    // separator after "~".
    EXPECT_EQ(folderForDisplay(native(c.folder), native(c.home)), native(c.shown).string());
}

// The sibling case guards against a plain comparison of prefixes, which would take "/home/anabel"
// for a folder inside "/home/ana". The cases with final separators and dot steps need both paths
// normalised first.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderForDisplay,
    ::testing::Values(FolderCase{"inside_home", "/home/ana/Downloads", "/home/ana", "~/Downloads"},
                      FolderCase{"deeper", "/home/ana/Documents/Scans", "/home/ana", "~/Documents/Scans"},
                      FolderCase{"home_itself", "/home/ana", "/home/ana", "~"},
                      FolderCase{"final_separators", "/home/ana/Downloads/", "/home/ana/", "~/Downloads"},
                      FolderCase{"dot_steps", "/home/ana/./x/../Downloads", "/home/ana", "~/Downloads"},
                      FolderCase{"sibling_with_the_same_start", "/home/anabel/Downloads", "/home/ana",
                                 "/home/anabel/Downloads"},
                      FolderCase{"outside_home", "/srv/shared", "/home/ana", "/srv/shared"},
                      FolderCase{"no_home", "/home/ana/Downloads", "", "/home/ana/Downloads"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DownloadMessage, ASavedFileIsNamedAsSavedWithItsFolder) {
    const fs::path home = native("/home/ana");
    // The asked name and the saved name differ on purpose: the message must take its name from the
    // saved path, not from fileName.
    const DownloadOutcome outcome{.fileName = "scan_A4.pdf",
                                  .folder = home / "Downloads",
                                  .saved = home / "Downloads" / "scan_A4 (2).pdf"};

    const DownloadMessage message = downloadMessage(outcome, home);

    EXPECT_EQ(message.kind, DownloadMessage::Kind::Saved);
    EXPECT_EQ(message.text, "Saved scan_A4 (2).pdf in " + native("~/Downloads").string());
    EXPECT_EQ(message.folder, home / "Downloads");
}

TEST(DownloadMessage, ANameThatIsNotAsciiStaysUtf8) {
    // The literal is split because "f" is a hexadecimal digit: written in one piece, the escape
    // would run on as \xBCf and no longer fit a char.
    const std::string name = "Pr\xC3\xBC" "fung_A4.pdf";
    const fs::path folder = native("/srv/Pr\xC3\xBC" "fungen");
    const DownloadOutcome outcome{.fileName = name, .folder = folder, .saved = folder / pathOfUtf8(name)};

    EXPECT_EQ(downloadMessage(outcome, native("/home/ana")).text,
              "Saved " + name + " in " + utf8Of(folder));
}

TEST(DownloadMessage, AFailureGivesTheNameAndTheReason) {
    // An Error in place of a path makes the outcome a failure; fileName is then the only name
    // there is to show.
    const DownloadOutcome outcome{.fileName = "scan_A4.pdf",
                                  .folder = native("/home/ana/Downloads"),
                                  .saved = Error{"cannot write in /home/ana/Downloads: Permission denied"}};

    const DownloadMessage message = downloadMessage(outcome, native("/home/ana"));

    EXPECT_EQ(message.kind, DownloadMessage::Kind::Failed);
    // The reason is passed on word for word, so the folder inside it keeps its full path although
    // it lies in the home folder.
    EXPECT_EQ(message.text, "Could not save scan_A4.pdf: cannot write in /home/ana/Downloads: Permission denied");
}

TEST(DownloadMessage, AFolderThatCannotBeOpenedIsAFailure) {
    const DownloadMessage message =
        folderNotOpenedMessage(native("/home/ana/Downloads"), native("/home/ana"), "no file manager");

    EXPECT_EQ(message.kind, DownloadMessage::Kind::Failed);
    // Here the folder is a path of its own and is shortened to "~", while the reason again follows
    // unchanged.
    EXPECT_EQ(message.text, "Could not open " + native("~/Downloads").string() + ": no file manager");
}

}  // namespace
}  // namespace sheetcleave
