#pragma once

// Small in-memory asset tables for tests: plain contents are compressed when the
// table is made, so each case reads as the file it stands for.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "asset_table.hpp"

namespace sheetcleave::testing {

inline std::vector<std::uint8_t> brotli(std::string_view plain) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                          &size, out.data());
    out.resize(size);
    return out;
}

class TestTable {
public:
    // Each file is (key, plain contents); a file whose stored bytes should be
    // given raw (not compressed) goes in `raw`.
    TestTable(std::vector<std::pair<std::string, std::string>> files,
              std::vector<std::pair<std::string, std::vector<std::uint8_t>>> raw = {}) {
        for (auto& [key, plain] : files) store(std::move(key), brotli(plain));
        for (auto& [key, bytes] : raw) store(std::move(key), std::move(bytes));
        std::sort(entries_.begin(), entries_.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
        table_ = AssetTable(entries_);
    }
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    const AssetTable& table() const { return table_; }

private:
    void store(std::string key, std::vector<std::uint8_t> bytes) {
        keys_.push_back(std::move(key));
        blobs_.push_back(std::move(bytes));
        entries_.push_back({keys_.back(), blobs_.back()});
    }

    std::deque<std::string> keys_;  // deque: stable addresses for the views
    std::deque<std::vector<std::uint8_t>> blobs_;
    std::vector<AssetEntry> entries_;
    AssetTable table_;
};

}  // namespace sheetcleave::testing
