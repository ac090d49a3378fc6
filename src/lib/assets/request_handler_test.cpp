/*
 * Checks whole responses of the request handler: status, reason, headers in their order, and body.
 * Most cases share one page table and run as parameters of a single test, each pairing an address
 * with the file and type it must get. The remaining tests build small tables of their own for what
 * the shared one cannot show, such as a missing document, invalid UTF-8 and the edges of HTML
 * sniffing.
 */
#include "request_handler.hpp"

#include <gtest/gtest.h>

#include "test_tables.hpp"

namespace sheetcleave {
namespace {

using testing::TestTable;
using Files = std::vector<std::pair<std::string, std::string>>;

// Without a trailing slash, because the handler takes an address as its own only if the origin is
// followed by "/" or by nothing.
constexpr char kOrigin[] = "sheetcleave://localhost";
// Its opening tag is sniffed as HTML whatever the case of its letters, which gives "text/html"
// even when it stands in for a missing ".js".
const std::string kIndex = "<!doctype html>\n<html lang=\"en\"><body><div id=\"root\"></div></body></html>\n";
const std::string kScript = "export const x = 1;\n";
const std::string kStyle = "body{margin:0}\n";
// A WebAssembly module header followed by an empty section list.
const std::string kWasm("\0asm\1\0\0\0", 8);
// An SVG whose leading comment would sniff as HTML were it not for its name.
const std::string kLogo = "<!-- logo --> <svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
// The start of a WOFF2 font.
const std::string kFont("wOF2\0\1\0\0", 8);

// Built on first use and kept until the program ends, so a handler may hold its reference to the
// table. The second list gives an entry by its raw bytes, which do not decompress.
const TestTable& pageTable() {
    static const TestTable table(
        {
            {"/index.html", kIndex},
            {"/assets/index-y4kkyvXq.js", kScript},
            {"/assets/index-DBJZ2aNs.css", kStyle},
            {"/assets/mupdf-wasm-CWHRDcHC.wasm", kWasm},
            {"/assets/logo-Cjz24JJm.svg", kLogo},
            {"/assets/comic-neue-latin-400-normal-Bx3kT9aQ.woff2", kFont},
            {"/assets/UPPER.CSS", kStyle},
            {"/docs/index.html", "<p>docs</p>"},
            {"/notes.txt", "<p>not html by name</p>"},
        },
        {{"/assets/corrupt.js", {0x1b, 0xff, 0x00, 0x13, 0x37}}});
    return table;
}

// One request and what it must bring back; the name also ends the name of the generated test.
struct AnswerCase {
    const char* name;
    std::string address;
    std::string body;
    std::string type;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name; otherwise it would
// print the bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }


class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, ServesTheFileWithItsType) {
    const AssetRequestHandler handler(pageTable().table(), kOrigin);
    const AssetResponse response = handler.answer(GetParam().address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), GetParam().body);
    // Comparing the whole vector fixes the order of the headers and rules out extra ones.
    const decltype(response.headers) expected = {{"Access-Control-Allow-Origin", kOrigin},
                                                 {"Content-Type", GetParam().type}};
    EXPECT_EQ(response.headers, expected);
}

// A std::string, since two character arrays cannot be joined with "+".
const std::string kRoot = kOrigin;

// Some cases need tracing. In "/x/../index.html" the ".." stays an ordinary segment, so the first
// three keys miss and the last fallback serves the document. "/index" is found at the second key,
// "/docs" at the third. "UPPER.CSS" has no signature and "CSS" is not "css", which leaves the
// default "text/html". "/notes.txt" begins with "<p>", and that signature wins over the extension.
// An address on another origin is treated as an empty path, which becomes "index.html".
INSTANTIATE_TEST_SUITE_P(
    Requests, AnswerTest,
    ::testing::Values(
        AnswerCase{"root_without_slash", kRoot, kIndex, "text/html"},
        AnswerCase{"root_with_slash", kRoot + "/", kIndex, "text/html"},
        AnswerCase{"index_by_html_fallback", kRoot + "/index", kIndex, "text/html"},
        AnswerCase{"query_and_fragment", kRoot + "/assets/index-y4kkyvXq.js?v=2#top", kScript, "text/javascript"},
        AnswerCase{"trailing_slash", kRoot + "/assets/index-DBJZ2aNs.css/", kStyle, "text/css"},
        AnswerCase{"percent_encoded_letter", kRoot + "/%61ssets/index-DBJZ2aNs.css", kStyle, "text/css"},
        AnswerCase{"double_slash", kRoot + "/assets//index-DBJZ2aNs.css", kStyle, "text/css"},
        AnswerCase{"dot_segment", kRoot + "/assets/./index-DBJZ2aNs.css", kStyle, "text/css"},
        AnswerCase{"dotdot_kept_then_last_fallback", kRoot + "/x/../index.html", kIndex, "text/html"},
        AnswerCase{"missing_file_gets_document", kRoot + "/missing.js", kIndex, "text/html"},
        AnswerCase{"folder_gets_document", kRoot + "/assets", kIndex, "text/html"},
        AnswerCase{"folder_index_fallback", kRoot + "/docs", "<p>docs</p>", "text/html"},
        AnswerCase{"wasm_by_header", kRoot + "/assets/mupdf-wasm-CWHRDcHC.wasm", kWasm, "application/wasm"},
        AnswerCase{"svg_never_sniffed", kRoot + "/assets/logo-Cjz24JJm.svg", kLogo, "image/svg+xml"},
        AnswerCase{"web_font", kRoot + "/assets/comic-neue-latin-400-normal-Bx3kT9aQ.woff2", kFont, "font/woff2"},
        AnswerCase{"upper_case_extension_unknown", kRoot + "/assets/UPPER.CSS", kStyle, "text/html"},
        AnswerCase{"signature_before_extension", kRoot + "/notes.txt", "<p>not html by name</p>", "text/html"},
        AnswerCase{"corrupt_entry_falls_through", kRoot + "/assets/corrupt.js", kIndex, "text/html"},
        AnswerCase{"backslash_separates", kRoot + "/assets\\index-DBJZ2aNs.css", kStyle, "text/css"},
        AnswerCase{"other_origin_gets_document", "http://elsewhere/assets/index-y4kkyvXq.js", kIndex, "text/html"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(AnswerWithoutDocument, MissingFileIs500WithPlainText) {
    // With no "/index.html" in the table the last fallback misses too, the one way to reach the
    // 500.
    const TestTable table(Files{{"/assets/a.js", kScript}});
    const AssetRequestHandler handler(table.table(), kOrigin);
    const AssetResponse response = handler.answer(kRoot + "/missing.js");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.reason, "Internal Server Error");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "asset not found: missing.js");
    // The failure sends the type first and the origin second, the reverse of a 200.
    const decltype(response.headers) expected = {{"Content-Type", "text/plain"},
                                                 {"Access-Control-Allow-Origin", kOrigin}};
    EXPECT_EQ(response.headers, expected);
    // The failure text names the decoded path.
    const AssetResponse root = handler.answer(kRoot + "/");
    // The empty path has already become "index.html" before the lookup, so the message names that
    // and not "/".
    EXPECT_EQ(std::string(root.body.begin(), root.body.end()), "asset not found: index.html");
}

TEST(AnswerHeaders, NeverCarryAPolicyOrCachingHeader) {
    const TestTable empty(Files{});
    // The page table answers all three paths with 200, the last by its fallback, and the empty
    // table answers them with 500, so both header lists are covered.
    for (const AssetTable* table : {&pageTable().table(), &empty.table()}) {
        const AssetRequestHandler handler(*table, kOrigin);
        for (const char* path : {"/", "/assets/index-y4kkyvXq.js", "/missing.js"}) {
            const AssetResponse response = handler.answer(kRoot + path);
            ASSERT_EQ(response.headers.size(), 2u) << path;
            for (const auto& [name, value] : response.headers) {
                EXPECT_TRUE(name == "Content-Type" || name == "Access-Control-Allow-Origin") << name;
            }
        }
    }
}

TEST(AnswerBody, HtmlIsServedAsValidUtf8) {
    // 0xFF can never occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD, while the valid pair
    // C3 A9 passes unchanged.
    const TestTable table(Files{{"/index.html", "<!doctype html><p>\xFF caf\xC3\xA9</p>"}});
    const AssetRequestHandler handler(table.table(), kOrigin);
    const AssetResponse response = handler.answer(kRoot + "/");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()),
              "<!doctype html><p>\xEF\xBF\xBD caf\xC3\xA9</p>");
}

TEST(ContentSniffing, HtmlPatternsNeedATerminatorAndIgnoreCase) {
    // In "/a.js" the leading whitespace is skipped and "<ScRiPt" is followed by ">", so it is
    // HTML. In "/b.js" the byte after "<script" is "i", so the extension decides. "<!--" counts in
    // "/c.js" because a space follows it.
    const TestTable table({
        {"/a.js", " \t\n<ScRiPt>x</script>"},
        {"/b.js", "<scripting>"},
        {"/c.js", "<!-- comment -->"},
        {"/d.js", "<b"},
        {"/index.html", "x"},
    });
    const AssetRequestHandler handler(table.table(), kOrigin);
    // Gives an empty string when there is no Content-Type, which fails each comparison below.
    auto typeOf = [&](const char* path) {
        for (const auto& [name, value] : handler.answer(kRoot + path).headers)
            if (name == "Content-Type") return value;
        return std::string();
    };
    EXPECT_EQ(typeOf("/a.js"), "text/html");
    EXPECT_EQ(typeOf("/b.js"), "text/javascript");
    EXPECT_EQ(typeOf("/c.js"), "text/html");
    EXPECT_EQ(typeOf("/d.js"), "text/javascript");  // no byte after the opening
}

}  // namespace
}  // namespace sheetcleave
