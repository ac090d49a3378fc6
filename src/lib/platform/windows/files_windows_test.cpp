/*
 * Checks how Windows file names are made harmless, with a table of names and the results expected.
 * Each row runs as a test of its own, which also joins the result to a folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.hpp"

namespace sheetcleave::platform {
namespace {

// One row: the test's name, the name given and the result expected. GoogleTest takes only letters,
// digits and underscores in the first, and no two rows may share it.
struct NameCase {
    const char* name;
    const char* given;
    const char* safe;
};

class WindowsSafeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsSafeFileName, IsAPlainFileOfTheFolder) {
    const auto& c = GetParam();
    EXPECT_EQ(safeFileName(c.given), c.safe);
    // Joined to a folder it stays a file directly in that folder.
    const std::filesystem::path folder = L"C:\\Users\\someone\\Downloads";
    const std::string safe = safeFileName(c.given);
    // The u8string makes the path read the bytes as UTF-8; a plain string would be read in the
    // system's code page.
    const std::filesystem::path joined = folder / std::u8string(safe.begin(), safe.end());
    if (!safe.empty()) {
        // A separator left in the name would add a folder level and change the parent.
        EXPECT_EQ(joined.parent_path(), folder);
    }
}

// "scan.pdf. ." loses a dot, a space and a dot in turn. Device names are compared without case, up
// to the first dot and without spaces before it, so "aux .pdf" counts as AUX while "console.pdf"
// does not count as CON.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsSafeFileName,
    ::testing::Values(NameCase{"plain", "scan_A4 (1).pdf", "scan_A4 (1).pdf"},
                      NameCase{"not_ascii", "Pr\xC3\xBC" "fung_A4.pdf", "Pr\xC3\xBC" "fung_A4.pdf"},
                      NameCase{"drive_relative", "C:evil.pdf", "C_evil.pdf"},
                      NameCase{"stream", "scan.pdf:hidden", "scan.pdf_hidden"},
                      NameCase{"forbidden_characters", "a<b>c\"d|e?f*g.pdf", "a_b_c_d_e_f_g.pdf"},
                      NameCase{"control_character", "a\tb.pdf", "a_b.pdf"},
                      NameCase{"trailing_dots_and_spaces", "scan.pdf. .", "scan.pdf"},
                      NameCase{"device", "NUL", "_NUL"},
                      NameCase{"device_with_extension", "con.pdf", "_con.pdf"},
                      NameCase{"numbered_device", "COM1.txt", "_COM1.txt"},
                      NameCase{"device_then_space", "aux .pdf", "_aux .pdf"},
                      NameCase{"longer_than_a_device", "console.pdf", "console.pdf"},
                      NameCase{"only_dots", "...", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sheetcleave::platform
