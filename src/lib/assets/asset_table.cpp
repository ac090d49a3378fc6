/*
 * Finds compressed files by key and unpacks them. The lookup is a binary search over the sorted
 * span and hands out a pointer into it, while decompression fills a new buffer that the caller
 * owns. Neither keeps anything between calls.
 */
#include "asset_table.hpp"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace sheetcleave {

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
    // lower_bound gives the first key not below the wanted one: "/a" lands on "/a.js", so equality
    // must still be checked.
    if (it == entries_.end() || it->key != key) return nullptr;
    return &*it;
}

std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> compressed) {
    struct StateDeleter {
        void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
    };
    std::unique_ptr<BrotliDecoderState, StateDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;

    std::vector<std::uint8_t> out;
    const std::uint8_t* next_in = compressed.data();
    std::size_t avail_in = compressed.size();
    std::uint8_t chunk[1 << 16];
    // The decoder moves next_in and avail_in itself. Each turn offers it an empty chunk and keeps
    // what it filled, so the plain size need not be known beforehand.
    for (;;) {
        std::uint8_t* next_out = chunk;
        std::size_t avail_out = sizeof chunk;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not what we stored.
                if (avail_in != 0) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace sheetcleave
