#include "imaging/jpeg_coefficient_cut.hpp"

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "imaging/jpeg_decoding.hpp"

namespace sheetcleave::imaging {
namespace {

struct ErrorManager {
    // First, so that libjpeg's pointer to it is one to the whole.
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1); }

// libjpeg goes on past damaged data with a warning, filling in what it lost:
// a cut of such a picture would not be the picture, so it is not made.
void leaveOnWarning(j_common_ptr info, int level) {
    if (level < 0) leave(info);
}

// What the cut holds, released whatever way it ends; made before the jump's
// target is set, so that nothing of it is skipped by a jump.
struct Session {
    ErrorManager errors{};
    jpeg_decompress_struct source{};
    jpeg_compress_struct cut{};
    unsigned char* bytes = nullptr;
    unsigned long size = 0;

    Session() {
        jpeg_std_error(&errors.base);
        errors.base.error_exit = leave;
        errors.base.emit_message = leaveOnWarning;
        source.err = &errors.base;
        cut.err = &errors.base;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        // Either is safe on a struct that was never created (no memory manager).
        jpeg_destroy_compress(&cut);
        jpeg_destroy_decompress(&source);
        std::free(bytes);
    }
};

bool onBlocks(std::uint32_t at, int blockSize) { return at % static_cast<std::uint32_t>(blockSize) == 0; }

// The cut, with libjpeg's errors coming back to the setjmp below: this
// function must own nothing that a jump would fail to release.
bool cutIn(Session& session, std::span<const std::uint8_t> jpeg, const PixelRect& kept) {
    jpeg_decompress_struct& source = session.source;
    jpeg_compress_struct& cut = session.cut;
    if (setjmp(session.errors.escape) != 0) return false;
    jpeg_create_decompress(&source);
    jpeg_create_compress(&cut);
    jpeg_mem_src(&source, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(&source, JPEG_COM, 0xffff);
    for (int app = 0; app < 16; ++app) jpeg_save_markers(&source, JPEG_APP0 + app, 0xffff);
    if (jpeg_read_header(&source, TRUE) != JPEG_HEADER_OK || source.arith_code) return false;
    const std::uint64_t samples = std::uint64_t{source.image_width} * source.image_height *
                                  static_cast<std::uint64_t>(source.num_components);
    if (samples > DecodeLimits{}.maxSourceSamples) return false;
    // A picture of one component is cut at its blocks, others at their MCUs.
    const int mcuWidth = source.num_components > 1 ? DCTSIZE * source.max_h_samp_factor : DCTSIZE;
    const int mcuHeight = source.num_components > 1 ? DCTSIZE * source.max_v_samp_factor : DCTSIZE;
    if (kept.x1 <= kept.x0 || kept.y1 <= kept.y0 || kept.x1 > source.image_width || kept.y1 > source.image_height ||
        !onBlocks(kept.x0, mcuWidth) || !onBlocks(kept.y0, mcuHeight) ||
        !(onBlocks(kept.x1, mcuWidth) || kept.x1 == source.image_width) ||
        !(onBlocks(kept.y1, mcuHeight) || kept.y1 == source.image_height)) {
        return false;
    }

    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &cut);
    cut.image_width = kept.x1 - kept.x0;
    cut.image_height = kept.y1 - kept.y0;
    // Sequential with tables made for the cut: smaller than a progressive
    // cut, and little slower to write than the standard tables.
    cut.optimize_coding = TRUE;
    // The source's own JFIF and Adobe segments go over as they are, so that
    // the cut's colours are read as the picture's were.
    cut.write_JFIF_header = FALSE;
    cut.write_Adobe_marker = FALSE;
    const auto pictureAcross = static_cast<std::uint32_t>(DCTSIZE * source.max_h_samp_factor);
    const auto pictureDown = static_cast<std::uint32_t>(DCTSIZE * source.max_v_samp_factor);
    struct Plane {
        JDIMENSION fromX, fromY, across, down;
    };
    Plane planes[MAX_COMPONENTS] = {};
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    for (int c = 0; c < source.num_components; ++c) {
        const jpeg_component_info& component = source.comp_info[c];
        const auto h = static_cast<std::uint32_t>(component.h_samp_factor);
        const auto v = static_cast<std::uint32_t>(component.v_samp_factor);
        Plane& plane = planes[c];
        plane.fromX = kept.x0 * h / pictureAcross;
        plane.fromY = kept.y0 * v / pictureDown;
        plane.across = (cut.image_width * h + pictureAcross - 1) / pictureAcross;
        plane.down = (cut.image_height * v + pictureDown - 1) / pictureDown;
        // Rounded up to whole MCUs as libjpeg's own arrays are; the blocks
        // past the picture are never read.
        arrays[c] = (*cut.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cut), JPOOL_IMAGE, TRUE,
                                                    (plane.across + h - 1) / h * h, (plane.down + v - 1) / v * v, v);
    }
    jpeg_mem_dest(&cut, &session.bytes, &session.size);
    jpeg_write_coefficients(&cut, arrays);
    for (jpeg_saved_marker_ptr marker = source.marker_list; marker != nullptr; marker = marker->next) {
        jpeg_write_marker(&cut, marker->marker, marker->data, marker->data_length);
    }
    for (int c = 0; c < source.num_components; ++c) {
        const jpeg_component_info& component = source.comp_info[c];
        const Plane& plane = planes[c];
        const JDIMENSION across =
            std::min<JDIMENSION>(plane.across, component.width_in_blocks - std::min(component.width_in_blocks, plane.fromX));
        for (JDIMENSION row = 0; row < plane.down && plane.fromY + row < component.height_in_blocks; ++row) {
            JBLOCKARRAY from = (*source.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&source), coefficients[c],
                                                                 plane.fromY + row, 1, FALSE);
            JBLOCKARRAY to =
                (*cut.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cut), arrays[c], row, 1, TRUE);
            std::memcpy(to[0], from[0] + plane.fromX, sizeof(JBLOCK) * across);
        }
    }
    jpeg_finish_compress(&cut);
    jpeg_finish_decompress(&source);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> cutCoefficients(std::span<const std::uint8_t> jpeg, const PixelRect& kept) {
    if (jpeg.empty()) return std::nullopt;
    Session session;
    if (!cutIn(session, jpeg, kept) || session.bytes == nullptr) return std::nullopt;
    return std::vector<std::uint8_t>(session.bytes, session.bytes + session.size);
}

}  // namespace sheetcleave::imaging
