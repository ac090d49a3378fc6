/*
 * Checks how files handed to a page are addressed, described and kept. Byte ranges and request
 * paths are parsed, file stamps compared, and stacks of entries written as JSON, each by a free
 * function without state. The table behind them is driven through a fixture that counts out its
 * ids, so a test can name an id in advance. A stack is handed on one of two roads and then taken;
 * the taking gives its readable files their ids, against which updates are kept and later
 * downloaded. Chosen files get ids at once and are looked up by name, size and time.
 */
#include "app/handed_files.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sheetcleave {
namespace {

// Both ends of a ByteRange are inclusive, so {0, 99} is 100 bytes and the last byte of a 1000-byte
// file is 999.
struct RangeCase {
    const char* header;
    std::uint64_t size;
    RangeRequest expected;
};

TEST(ParseRange, ReadsOneRangeOfBytesAsHttpDoes) {
    // A suffix counts back from the end: "bytes=-100" of 1000 starts at 1000 - 100 = 900. A number
    // too long for 64 bits makes the header malformed, so the whole file is due, while a readable
    // start of 1000 is unsatisfiable.
    const RangeCase cases[] = {
        {"bytes=0-99", 1000, ByteRange{0, 99}},
        {"bytes=100-", 1000, ByteRange{100, 999}},
        {"bytes=-100", 1000, ByteRange{900, 999}},
        {"bytes=-5000", 1000, ByteRange{0, 999}},   // more than the file: all of it
        {"bytes=990-5000", 1000, ByteRange{990, 999}},  // clipped to the end
        {"bytes=999-999", 1000, ByteRange{999, 999}},
        {" bytes=1-2 ", 1000, ByteRange{1, 2}},
        {"bytes=1000-", 1000, UnsatisfiableRange{}},  // starts past the end
        {"bytes=1000-2000", 1000, UnsatisfiableRange{}},
        {"bytes=-0", 1000, UnsatisfiableRange{}},
        {"bytes=0-", 0, UnsatisfiableRange{}},  // an empty file has no byte 0
        {"bytes=-1", 0, UnsatisfiableRange{}},
        // Not one well-formed range of bytes: ignored, the whole file.
        {"", 1000, WholeFile{}},
        {"bytes=5-1", 1000, WholeFile{}},
        {"bytes=0-1,5-6", 1000, WholeFile{}},
        {"items=0-1", 1000, WholeFile{}},
        {"bytes=a-b", 1000, WholeFile{}},
        {"bytes=-", 1000, WholeFile{}},
        {"bytes=1-2x", 1000, WholeFile{}},
        {"bytes=99999999999999999999999-", 1000, WholeFile{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseRange(c.header, c.size), c.expected) << "'" << c.header << "' of " << c.size;
    }
}

TEST(ParseHandedTarget, SplitsTheFourShapesAndRefusesTheRest) {
    using Kind = HandedTarget::Kind;
    // The parentheses around each expected value are needed: the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(parseHandedTarget("/handed/abc"), (HandedTarget{Kind::Read, "abc", ""}));
    EXPECT_EQ(parseHandedTarget("/handed/abc/update"), (HandedTarget{Kind::Update, "abc", ""}));
    EXPECT_EQ(parseHandedTarget("/handed/abc/picture"), (HandedTarget{Kind::Picture, "abc", ""}));
    EXPECT_EQ(parseHandedTarget("/handed/abc/jpeg-cut"), (HandedTarget{Kind::JpegCut, "abc", ""}));
    EXPECT_EQ(parseHandedTarget("/handed/abc/download/def"), (HandedTarget{Kind::Download, "abc", "def"}));
    // Refused are an empty id, a trailing slash, a download that names no update, an unknown
    // action, a segment too many, and paths that merely begin with "/handed".
    for (const char* other : {"/handed/", "/handed//update", "/handed/abc/", "/handed/abc/download",
                              "/handed/abc/download/", "/handed/abc/other", "/handed/abc/update/x", "/handed-files",
                              "/handedabc"}) {
        EXPECT_EQ(parseHandedTarget(other), std::nullopt) << other;
    }
}

TEST(ChangedOnDisk, IsAnyDifferenceInSizeOrTimeOrAFileGone) {
    const FileStamp handed{1000, 1765900000123456};
    EXPECT_FALSE(changedOnDisk(handed, handed));
    EXPECT_TRUE(changedOnDisk(handed, FileStamp{1001, handed.modifiedMicros}));
    EXPECT_TRUE(changedOnDisk(handed, FileStamp{1000, handed.modifiedMicros + 1}));
    EXPECT_TRUE(changedOnDisk(handed, std::nullopt));
}

TEST(StackJson, GivesIdsNamesSizesAndTimesAndTheReasonsOfFilesThatCannotBeRead) {
    // Times are microseconds here and milliseconds in the JSON, rounded down: ...123999 gives
    // ...123, and -1500 gives -2, where plain integer division would give -1.
    const std::vector<HandedEntry> entries = {
        {"scan.pdf", "/tmp/scan.pdf", {123456, 1765900000123999}, std::nullopt},
        {"gone \"1\"\\.pdf", "", {}, "No such file or directory"},
        {"été\n\x01.pdf", "/tmp/x", {0, -1500}, std::nullopt},
        {"bad\xff.pdf", "/tmp/y", {1, 0}, std::nullopt},
    };
    // Ids pair with entries by position. An entry with an error is written without id, size or
    // time, and a byte that is not valid UTF-8 becomes U+FFFD, which keeps the JSON valid.
    EXPECT_EQ(stackJson(entries, {"id-1", "", "id-3", "id-4"}),
              "{\"files\":["
              "{\"id\":\"id-1\",\"name\":\"scan.pdf\",\"size\":123456,\"lastModified\":1765900000123},"
              "{\"name\":\"gone \\\"1\\\"\\\\.pdf\",\"error\":\"No such file or directory\"},"
              "{\"id\":\"id-3\",\"name\":\"été\\u000a\\u0001.pdf\",\"size\":0,\"lastModified\":-2},"
              "{\"id\":\"id-4\",\"name\":\"bad\xEF\xBF\xBD.pdf\",\"size\":1,\"lastModified\":0}"
              "]}");
    EXPECT_EQ(stackJson({}, {}), "{\"files\":[]}");
}

// The stamp is 10 bytes and 20 microseconds, which is 0 in whole milliseconds.
HandedEntry readable(const std::string& name) { return {name, "/files/" + name, {10, 20}, std::nullopt}; }

class HandedFilesTest : public ::testing::Test {
protected:
    // Declared before `files`, whose id maker uses it. Each test gets a fresh fixture, so ids
    // start at "id1" every time.
    int made = 0;
    HandedFiles files{[this] { return "id" + std::to_string(++made); }};
};

TEST_F(HandedFilesTest, AStackIsTakenOnceAndItsReadableFilesAreKnownByTheirIds) {
    EXPECT_EQ(files.takeStack(HandedRoad::Handed), std::nullopt);
    // The unreadable middle file uses up no id, so c.pdf becomes id2 and id3 stays unknown.
    files.hand(HandedRoad::Handed, {readable("a.pdf"), {"b.pdf", "", {}, "gone"}, readable("c.pdf")});
    EXPECT_EQ(files.takeStack(HandedRoad::Dropped), std::nullopt);
    const auto json = files.takeStack(HandedRoad::Handed);
    ASSERT_TRUE(json);
    EXPECT_NE(json->find("\"id\":\"id1\",\"name\":\"a.pdf\""), std::string::npos) << *json;
    EXPECT_NE(json->find("\"id\":\"id2\",\"name\":\"c.pdf\""), std::string::npos) << *json;
    EXPECT_EQ(files.takeStack(HandedRoad::Handed), std::nullopt);
    ASSERT_NE(files.find("id1"), nullptr);
    EXPECT_EQ(files.find("id1")->path, "/files/a.pdf");
    EXPECT_EQ(files.find("id2")->path, "/files/c.pdf");
    EXPECT_EQ(files.find("id3"), nullptr);
}

TEST_F(HandedFilesTest, TheLatestStackWinsOnItsRoadAndTakingItLetsTheEarlierOneGo) {
    files.hand(HandedRoad::Handed, {readable("first.pdf")});
    files.hand(HandedRoad::Handed, {readable("second.pdf")});  // before the first was taken
    ASSERT_TRUE(files.takeStack(HandedRoad::Handed));
    // Ids are given at the taking, not the handing: the replaced first.pdf never got one, so
    // second.pdf is id1.
    EXPECT_EQ(files.find("id1")->name, "second.pdf");
    files.hand(HandedRoad::Dropped, {readable("dropped.pdf")});
    ASSERT_TRUE(files.takeStack(HandedRoad::Dropped));
    const auto update = files.keepUpdate("id1", {1, 2});
    ASSERT_TRUE(update);

    // Handed but not taken: what the page holds still answers.
    files.hand(HandedRoad::Handed, {readable("third.pdf")});
    EXPECT_NE(files.find("id1"), nullptr);
    ASSERT_TRUE(files.takeStack(HandedRoad::Handed));
    EXPECT_EQ(files.find("id1"), nullptr);
    // The update went with the file it was kept for.
    EXPECT_EQ(files.takeDownload("id1", *update), std::nullopt);
    EXPECT_EQ(files.find("id2")->name, "dropped.pdf");  // the other road's stack stays
}

TEST_F(HandedFilesTest, AnUpdateIsServedOnceWithItsFile) {
    files.hand(HandedRoad::Dropped, {readable("a.pdf")});
    ASSERT_TRUE(files.takeStack(HandedRoad::Dropped));
    EXPECT_EQ(files.keepUpdate("unknown", {1}), std::nullopt);
    const auto first = files.keepUpdate("id1", {1, 2, 3});
    const auto second = files.keepUpdate("id1", {4});
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // A wrong update id takes nothing away; the right one still works next.
    EXPECT_EQ(files.takeDownload("id1", "unknown"), std::nullopt);
    const auto download = files.takeDownload("id1", *first);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->file.name, "a.pdf");
    EXPECT_EQ(download->update, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(files.takeDownload("id1", *first), std::nullopt);
    // Taking one update leaves the file's other one in place.
    EXPECT_TRUE(files.takeDownload("id1", *second));
}

TEST_F(HandedFilesTest, AnEmptyStackWithdrawsTheOneWaiting) {
    // A drag that ends elsewhere hands nothing.
    files.hand(HandedRoad::Dropped, {readable("c.pdf")});
    // Afterwards there is no stack at all, rather than one with an empty list.
    files.hand(HandedRoad::Dropped, {});
    EXPECT_EQ(files.takeStack(HandedRoad::Dropped), std::nullopt);
}

TEST_F(HandedFilesTest, AChosenFileIsFoundByWhatThePageKnowsOfItOnlyWhenThatTellsOneFile) {
    // Size 10, modified 20 123 456 microseconds after the epoch: File.lastModified 20123.
    const auto chosen = [](const std::string& name, const std::string& folder) {
        return HandedEntry{name, folder + name, {10, 20123456}, std::nullopt};
    };
    // The three readable files become id1 to id3; c.pdf gets none, so the next file to be given an
    // id is id4.
    files.choose({chosen("a.pdf", "/one/"), chosen("b.pdf", "/one/"), chosen("b.pdf", "/two/"),
                  {"c.pdf", "/one/c.pdf", {}, "gone"}});
    EXPECT_EQ(files.findChosen("a.pdf", 10, 20123), "id1");
    EXPECT_EQ(files.findChosen("a.pdf", 10, 20000), "id1") << "in whole seconds";
    EXPECT_EQ(files.find("id1")->path, "/one/a.pdf");
    // Name, size and time agree and only the folder differs, which the lookup is not told, so
    // neither file is picked.
    EXPECT_EQ(files.findChosen("b.pdf", 10, 20123), std::nullopt) << "two alike";
    EXPECT_EQ(files.findChosen("a.pdf", 11, 20123), std::nullopt);
    EXPECT_EQ(files.findChosen("a.pdf", 10, 20124), std::nullopt);
    // Only the exact 20123 or its whole second, 20000, matches; rounding up to 21000 does not.
    EXPECT_EQ(files.findChosen("a.pdf", 10, 21000), std::nullopt);
    EXPECT_EQ(files.findChosen("c.pdf", 0, 0), std::nullopt);

    // A handed file is no chosen one; a new choice lets the last one go.
    files.hand(HandedRoad::Handed, {readable("d.pdf")});
    ASSERT_TRUE(files.takeStack(HandedRoad::Handed));
    // Size 10 and time 0 are d.pdf's own values, so it is missed for not being chosen, not for a
    // mismatch.
    EXPECT_EQ(files.findChosen("d.pdf", 10, 0), std::nullopt);
    files.choose({chosen("e.pdf", "/one/")});
    EXPECT_EQ(files.find("id1"), nullptr);
    EXPECT_EQ(files.findChosen("a.pdf", 10, 20123), std::nullopt);
    EXPECT_NE(files.findChosen("e.pdf", 10, 20123), std::nullopt);
    // A new choice replaces only the earlier choice; the file taken from a stack keeps its id.
    EXPECT_EQ(files.find("id4")->name, "d.pdf");
}

}  // namespace
}  // namespace sheetcleave
