// libFuzzer target over the whole request path of the asset handler: address
// parsing, percent-decoding, UTF-8 repair, key building, the lookup with its
// fallbacks (including an entry that does not decompress) and content sniffing.
// It runs against small in-memory tables: decompressing the real WebAssembly
// module on every input would cost seconds per run.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/request_handler.hpp"
#include "assets/request_path.hpp"
#include "assets/test_tables.hpp"

namespace {

using sheetcleave::AssetRequestHandler;
using sheetcleave::AssetResponse;
using sheetcleave::testing::TestTable;
using Files = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kOrigin = "sheetcleave://localhost";

const TestTable& withDocument() {
    static const TestTable table(
        Files{{"/index.html", "<!doctype html><div id=\"root\"></div>"},
              {"/assets/index-abc.js", "export {};"},
              {"/assets/index-abc.css", "body{}"},
              {"/assets/logo-abc.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
              {"/assets/mupdf-wasm-abc.wasm", std::string("\0asm\1\0\0\0", 8)},
              {"/docs/index.html", "<p>docs</p>"}},
        {{"/assets/corrupt.js", {0x1b, 0xff, 0x00, 0x13}}});
    return table;
}

const TestTable& withoutDocument() {
    static const TestTable table(Files{{"/assets/index-abc.js", "export {};"}},
                                 {{"/assets/corrupt.js", {0x0b, 0x02, 0x80}}});
    return table;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void checkAnswer(const AssetResponse& response, bool tableHasDocument) {
    check(response.headers.size() == 2);
    bool hasOrigin = false;
    for (const auto& [name, value] : response.headers) {
        check(name == "Content-Type" || name == "Access-Control-Allow-Origin");
        if (name == "Access-Control-Allow-Origin") hasOrigin = value == kOrigin;
        check(!value.empty());
    }
    check(hasOrigin);
    if (tableHasDocument) {
        // With a page document there is always something to serve.
        check(response.status == 200);
    } else if (response.status == 500) {
        const std::string body(response.body.begin(), response.body.end());
        check(body.starts_with("asset not found: "));
        check(sheetcleave::utf8Lossy(body) == body);
    } else {
        check(response.status == 200);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string onOrigin = std::string(kOrigin) + std::string(input);

    static const AssetRequestHandler first(withDocument().table(), std::string(kOrigin));
    static const AssetRequestHandler second(withoutDocument().table(), std::string(kOrigin));
    for (std::string_view address : {std::string_view(onOrigin), input}) {
        checkAnswer(first.answer(address), true);
        checkAnswer(second.answer(address), false);
    }

    // Keys never end up empty or without their leading "/".
    const std::string key = sheetcleave::assetKey(sheetcleave::requestPath(onOrigin, kOrigin));
    check(!key.empty() && key.front() == '/');
    return 0;
}
