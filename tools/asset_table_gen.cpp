// Build tool: turns the built page folder into the page asset table that is
// compiled into the application. For every file it writes one Brotli stream
// (quality 11, window 24) into a cache folder, then an assembler file that embeds
// the streams with .incbin and a C++ file that lists them by key.
//
// The output depends only on the folder's contents: keys are sorted, nothing
// records a time, and an output file is rewritten only when its text changes,
// so an unchanged page rebuilds nothing. Compressing the WebAssembly module takes
// half a minute, so streams are cached by a digest of the plain bytes, and a
// cached stream is used only after it has been decompressed and compared.

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool readFile(const fs::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFileAtomically(const fs::path& path, const void* data, std::size_t size) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

// Writes text only when it differs from what the file holds, so that the build
// sees no change when there is none.
bool writeIfChanged(const fs::path& path, const std::string& text) {
    Bytes current;
    if (readFile(path, current) && std::string(current.begin(), current.end()) == text) return true;
    return writeFileAtomically(path, text.data(), text.size());
}

// Two independent 64-bit FNV-1a digests; only names cache files, whose contents
// are verified before use.
std::string digest(const Bytes& bytes) {
    std::uint64_t a = 14695981039346656037ull, b = 0x84222325cbf29ce4ull;
    for (std::uint8_t byte : bytes) {
        a = (a ^ byte) * 1099511628211ull;
        b = (b ^ static_cast<std::uint8_t>(byte + 0x5b)) * 0x100000001b3ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%016llx%016llx-%zu", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b), bytes.size());
    return text;
}

bool decompressesTo(const Bytes& compressed, const Bytes& plain) {
    Bytes out(plain.size());
    std::size_t outSize = out.size();
    if (BrotliDecoderDecompress(compressed.size(), compressed.data(), &outSize, out.data()) != BROTLI_DECODER_RESULT_SUCCESS)
        return false;
    return outSize == plain.size() && out == plain;
}

bool compress(const Bytes& plain, Bytes& out) {
    out.resize(BrotliEncoderMaxCompressedSize(plain.size()) + 1024);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(11, 24, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size, out.data()))
        return false;
    out.resize(size);
    return true;
}

std::string asmString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string cppString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

struct Entry {
    std::string key;
    fs::path stream;
    std::size_t compressedSize = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: asset_table_gen PAGE_DIR CACHE_DIR OUT_CPP OUT_ASM\n";
        return 2;
    }
    const fs::path pageDir = fs::absolute(argv[1]);
    const fs::path cacheDir = fs::absolute(argv[2]);
    const fs::path outCpp = argv[3];
    const fs::path outAsm = argv[4];

    if (!fs::is_regular_file(pageDir / "index.html")) {
        std::cerr << "asset_table_gen: " << pageDir.string()
                  << " holds no index.html; build the page first (npm run build in page/)\n";
        return 1;
    }
    fs::create_directories(cacheDir);

    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(pageDir)) {
        if (item.is_regular_file()) files.push_back(item.path());
    }

    std::vector<Entry> entries;
    for (const fs::path& file : files) {
        Entry entry;
        entry.key = "/" + fs::relative(file, pageDir).generic_string();
        Bytes plain;
        if (!readFile(file, plain)) {
            std::cerr << "asset_table_gen: cannot read " << file.string() << "\n";
            return 1;
        }
        entry.stream = cacheDir / (digest(plain) + ".br");
        Bytes compressed;
        if (!(readFile(entry.stream, compressed) && decompressesTo(compressed, plain))) {
            if (!compress(plain, compressed) || !decompressesTo(compressed, plain) ||
                !writeFileAtomically(entry.stream, compressed.data(), compressed.size())) {
                std::cerr << "asset_table_gen: cannot compress " << file.string() << "\n";
                return 1;
            }
        }
        entry.compressedSize = compressed.size();
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    std::ostringstream as;
    as << "/* Generated by asset_table_gen from the built page folder. Do not edit. */\n";
    as << "    .section .rodata.sheetcleave_assets,\"a\"\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        as << "    .balign 16\n";
        as << "    .globl sheetcleave_asset_" << i << "\n";
        as << "    .hidden sheetcleave_asset_" << i << "\n";
        as << "sheetcleave_asset_" << i << ":\n";
        as << "    .incbin " << asmString(entries[i].stream.string()) << "\n";
    }
    as << "    .section .note.GNU-stack,\"\",@progbits\n";

    std::ostringstream cpp;
    cpp << "// Generated by asset_table_gen from the built page folder. Do not edit.\n";
    cpp << "#include <cstdint>\n\n#include \"assets/embedded_asset_table.hpp\"\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cpp << "extern \"C\" const std::uint8_t sheetcleave_asset_" << i << "[];\n";
    }
    cpp << "\nnamespace sheetcleave {\nnamespace {\n\nconst AssetEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cpp << "    {" << cppString(entries[i].key) << ", {sheetcleave_asset_" << i << ", "
            << entries[i].compressedSize << "u}},\n";
    }
    cpp << "};\n\n}  // namespace\n\n";
    cpp << "const AssetTable& embeddedAssetTable() {\n    static const AssetTable table{kEntries};\n    return table;\n}\n\n";
    cpp << "}  // namespace sheetcleave\n";

    if (!writeIfChanged(outAsm, as.str()) || !writeIfChanged(outCpp, cpp.str())) {
        std::cerr << "asset_table_gen: cannot write the table\n";
        return 1;
    }
    return 0;
}
