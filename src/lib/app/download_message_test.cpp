/*
 * Checks the wording of download messages at three levels: how a folder is shown, how one or many
 * outcomes become one text, and how a failed-save query becomes an outcome. The broad cases are
 * tables of rows run through parameterised tests, the rest are single tests. Paths are written
 * with "/" and turned into the platform's form before use, in the input as well as in the expected
 * text. No file is created or read, so the folders need not exist.
 */
#include "app/download_message.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sheetcleave {
namespace {

namespace fs = std::filesystem;

// Paths in the system's own form, so that the cases hold on every platform.
fs::path native(const char* generic) { return fs::path(generic).make_preferred(); }

// One folder and the text expected for it. All three paths are in generic form; the test converts
// them, so a row needs no variant per platform.
struct FolderCase {
    const char* name;
    const char* folder;
    const char* home;
    const char* shown;
};

class FolderForDisplay : public ::testing::TestWithParam<FolderCase> {};

// The expected text goes through native() too, so "~/Downloads" is compared with the platform's
// own separator.
TEST_P(FolderForDisplay, WritesTheHomeFolderAsTilde) {
    const auto& c = GetParam();
    EXPECT_EQ(folderForDisplay(native(c.folder), native(c.home)), native(c.shown).string());
}

// The sibling row fails if home is matched as a plain string prefix, since "/home/anabel" starts
// with "/home/ana". In the row with dot steps, "x/.." cancels out before the comparison. The last
// argument names each test after its row, so row names must be unique and hold only letters,
// digits and underscores.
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

// The name asked for and the name on disk differ here on purpose: the text must come from the
// saved path, "scan_A4 (2).pdf", and not from fileName.
TEST(DownloadMessage, ASavedFileIsNamedAsSavedWithItsFolder) {
    const fs::path home = native("/home/ana");
    const DownloadOutcome outcome{.fileName = "scan_A4.pdf",
                                  .folder = home / "Downloads",
                                  .saved = home / "Downloads" / "scan_A4 (2).pdf"};

    const DownloadMessage message = downloadMessage(outcome, home);

    EXPECT_EQ(message.kind, DownloadMessage::Kind::Saved);
    EXPECT_EQ(message.text, "Saved scan_A4 (2).pdf in " + native("~/Downloads").string());
    EXPECT_EQ(message.folder, home / "Downloads");
}

TEST(DownloadMessage, ANameThatIsNotAsciiStaysUtf8) {
    // The literal is split after \xBC because the "f" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    const std::string name = "Pr\xC3\xBC" "fung_A4.pdf";
    const fs::path folder = native("/srv/Pr\xC3\xBC" "fungen");
    const DownloadOutcome outcome{.fileName = name, .folder = folder, .saved = folder / pathOfUtf8(name)};

    EXPECT_EQ(downloadMessage(outcome, native("/home/ana")).text,
              "Saved " + name + " in " + utf8Of(folder));
}

// The reason is passed on word for word: the home folder inside it stays "/home/ana/Downloads" and
// is not shortened to "~".
TEST(DownloadMessage, AFailureGivesTheNameAndTheReason) {
    const DownloadOutcome outcome{.fileName = "scan_A4.pdf",
                                  .folder = native("/home/ana/Downloads"),
                                  .saved = Error{"cannot write in /home/ana/Downloads: Permission denied"}};

    const DownloadMessage message = downloadMessage(outcome, native("/home/ana"));

    EXPECT_EQ(message.kind, DownloadMessage::Kind::Failed);
    EXPECT_EQ(message.text, "Could not save scan_A4.pdf: cannot write in /home/ana/Downloads: Permission denied");
}

// Only the folder is shortened; the reason follows the colon unchanged.
TEST(DownloadMessage, AFolderThatCannotBeOpenedIsAFailure) {
    const DownloadMessage message =
        folderNotOpenedMessage(native("/home/ana/Downloads"), native("/home/ana"), "no file manager");

    EXPECT_EQ(message.kind, DownloadMessage::Kind::Failed);
    EXPECT_EQ(message.text, "Could not open " + native("~/Downloads").string() + ": no file manager");
}

// Every download that ends while one message shows is told in it.
struct NewsCase {
    // Becomes part of the test's name, and is what PrintTo writes for a failing row.
    const char* name;
    std::vector<const char*> saved;  // paths saved, in the order they ended
    std::vector<std::pair<const char*, const char*>> failed;  // name, reason
    std::vector<const char*> problems;
    DownloadMessage::Kind kind;
    // Written with "/", which the test replaces by the platform's separator before comparing.
    const char* text;
    // The folder of the last path in saved, or "" where the row saves nothing.
    const char* folder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NewsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const NewsCase& c, std::ostream* os) { *os << c.name; }

class DownloadNewsMessage : public ::testing::TestWithParam<NewsCase> {};

TEST_P(DownloadNewsMessage, TellsEveryOutcomeInOneMessage) {
    const auto& c = GetParam();
    DownloadNews news;
    // Saved files first, then failures: the message orders them itself.
    for (const char* path : c.saved) {
        // The name "x.pdf" appears in no expected text, so a message that used fileName for a
        // saved file would fail.
        news.downloads.push_back({.fileName = "x.pdf", .folder = native("/home/ana/Downloads"), .saved = native(path)});
    }
    for (const auto& [name, reason] : c.failed) {
        news.downloads.push_back({.fileName = name, .folder = native("/home/ana/Downloads"), .saved = Error{reason}});
    }
    // A problem comes already worded, with the folder as this platform writes it.
    for (const char* problem : c.problems) {
        std::string worded = problem;
        // downloadMessage takes problems as finished text and converts nothing in them, so the
        // separators have to be right before they go in.
        for (char& at : worded) {
            if (at == '/') at = static_cast<char>(fs::path::preferred_separator);
        }
        news.problems.push_back(worded);
    }

    const DownloadMessage message = downloadMessage(news, native("/home/ana"));

    // Only the folders in the texts hold separators.
    std::string text = c.text;
    for (char& at : text) {
        if (at == '/') at = static_cast<char>(fs::path::preferred_separator);
    }
    EXPECT_EQ(message.kind, c.kind);
    EXPECT_EQ(message.text, text);
    // An empty expected folder becomes an empty path, which equals the one given when nothing was
    // saved.
    EXPECT_EQ(message.folder, native(c.folder));
}

// In the row with two folders the message's folder is "/srv/scans", because the last file went
// there. In the row with failures first, the downloads list holds the saved files before the
// failures, yet the text ends with them. In the last row the only download succeeds, and the
// problem alone makes the message Failed.
INSTANTIATE_TEST_SUITE_P(
    Stacks, DownloadNewsMessage,
    ::testing::Values(
        NewsCase{"one_saved", {"/home/ana/Downloads/a_A4 (1).pdf"}, {}, {}, DownloadMessage::Kind::Saved,
                 "Saved a_A4 (1).pdf in ~/Downloads", "/home/ana/Downloads"},
        NewsCase{"a_stack_saved",
                 {"/home/ana/Downloads/a_A4.pdf", "/home/ana/Downloads/b_A4.pdf", "/home/ana/Downloads/c_A4.pdf"},
                 {}, {}, DownloadMessage::Kind::Saved, "Saved 3 files in ~/Downloads", "/home/ana/Downloads"},
        NewsCase{"saved_in_two_folders", {"/home/ana/Downloads/a_A4.pdf", "/srv/scans/b_A4.pdf"}, {}, {},
                 DownloadMessage::Kind::Saved, "Saved 2 files in ~/Downloads and /srv/scans", "/srv/scans"},
        NewsCase{"failures_of_one_reason_share_it", {},
                 {{"a_A4.pdf", "the disk is full"}, {"b_A4.pdf", "the disk is full"}, {"c_A4.pdf", "the disk is full"}},
                 {}, DownloadMessage::Kind::Failed, "Could not save a_A4.pdf, b_A4.pdf and c_A4.pdf: the disk is full",
                 ""},
        NewsCase{"a_file_failing_again_for_the_same_reason_is_told_once", {},
                 {{"a_A4.pdf", "the disk is full"}, {"a_A4.pdf", "the disk is full"}}, {},
                 DownloadMessage::Kind::Failed, "Could not save a_A4.pdf: the disk is full", ""},
        NewsCase{"failures_first_then_what_was_saved", {"/home/ana/Downloads/a_A4.pdf", "/home/ana/Downloads/b_A4.pdf"},
                 {{"c_A4.pdf", "the disk is full"}, {"d_A4.pdf", "the file has changed on disk"}}, {},
                 DownloadMessage::Kind::Failed,
                 "Could not save c_A4.pdf: the disk is full. Could not save d_A4.pdf: the file has changed on disk. "
                 "Saved 2 files in ~/Downloads",
                 "/home/ana/Downloads"},
        NewsCase{"a_folder_not_opened_is_told_with_later_downloads", {"/home/ana/Downloads/a_A4.pdf"}, {},
                 {"Could not open ~/Downloads: no application opens folders"}, DownloadMessage::Kind::Failed,
                 "Could not open ~/Downloads: no application opens folders. Saved a_A4.pdf in ~/Downloads",
                 "/home/ana/Downloads"}),
    [](const auto& row) { return std::string(row.param.name); });

// What the page tells of a save that failed before a download started.
struct FailedSaveCase {
    const char* name;
    // Percent-encoded and with its leading "?", in the form failedSaveOf takes.
    std::string query;
    const char* fileName;  // nullptr: no outcome
    std::string reason;
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class FailedSave : public ::testing::TestWithParam<FailedSaveCase> {};

TEST_P(FailedSave, IsAFailedDownloadOfItsName) {
    const auto& c = GetParam();
    const std::optional<DownloadOutcome> outcome = failedSaveOf(c.query, native("/home/ana/Downloads"));

    // Rows without a name expect no outcome at all, and return here because there is nothing
    // further to compare.
    if (!c.fileName) {
        EXPECT_FALSE(outcome);
        return;
    }
    // An ASSERT ends the test at once, where an EXPECT would go on and dereference an empty
    // optional.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->fileName, c.fileName);
    EXPECT_EQ(outcome->folder, native("/home/ana/Downloads"));
    // Checked before error() is read, which is only meaningful when saved holds no path.
    ASSERT_FALSE(outcome->saved);
    EXPECT_EQ(outcome->saved.error().message, c.reason);
}

// In the row with a path, "%2F" is decoded before the name is taken, so only the last step is
// left. The invalid byte FF becomes the three-byte replacement character. The long reason has 399
// letters and then a two-byte character, so the limit of 400 falls between its bytes: the
// character is dropped whole and the ellipsis follows the letters. A missing name and an empty one
// are treated alike.
INSTANTIATE_TEST_SUITE_P(
    Queries, FailedSave,
    ::testing::Values(
        FailedSaveCase{"name_and_reason", "?name=scan_A4.pdf&reason=the%20disk%20is%20full", "scan_A4.pdf",
                       "the disk is full"},
        FailedSaveCase{"utf8_name", "?name=Pr%C3%BCfung_A4.pdf&reason=x", "Pr\xC3\xBC" "fung_A4.pdf", "x"},
        FailedSaveCase{"a_path_is_no_name", "?name=..%2F..%2Fetc%2Fscan_A4.pdf&reason=x", "scan_A4.pdf", "x"},
        FailedSaveCase{"no_reason", "?name=scan_A4.pdf", "scan_A4.pdf", "the file could not be written"},
        FailedSaveCase{"invalid_utf8_reason", "?name=a.pdf&reason=bad%FFbyte", "a.pdf", "bad\xEF\xBF\xBD" "byte"},
        FailedSaveCase{"a_long_reason_is_cut_between_characters",
                       "?name=a.pdf&reason=" + std::string(kMostReasonBytes - 1, 'x') + "%C3%BCyyy", "a.pdf",
                       std::string(kMostReasonBytes - 1, 'x') + "\xE2\x80\xA6"},
        FailedSaveCase{"no_name", "?reason=x", nullptr, ""}, FailedSaveCase{"empty_name", "?name=&reason=x", nullptr, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sheetcleave
