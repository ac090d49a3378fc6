// The native lossless JPEG cut's time per sheet: both halves of each picture,
// as the hidden-content remover asks the shell for them.
//
//   cmake --build out --target jpeg_cut_bench && out/jpeg_cut_bench JPEG...
//
// Prints one line per picture: its size and coding, the median time of both
// halves over 9 runs (after 2 to warm up) in wall and processor time, the
// halves' sizes against the picture's, and the load average when it ended.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/jpeg_crop.hpp"

namespace {

using sheetcleave::imaging::cutJpeg;
using sheetcleave::imaging::PixelRect;

constexpr int kRuns = 9;
constexpr int kWarmUps = 2;

double processorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Width, height and whether the frame is progressive; zeros where no frame.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool progressive = false;
};

Frame frameOf(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            return {static_cast<std::uint32_t>(jpeg[at + 7] << 8 | jpeg[at + 8]),
                    static_cast<std::uint32_t>(jpeg[at + 5] << 8 | jpeg[at + 6]), marker == 0xc2};
        }
        at += 2 + static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    }
    return {};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(file)), {});
        const Frame frame = frameOf(jpeg);
        if (frame.width == 0) {
            std::printf("%s: no JPEG frame\n", argv[i]);
            continue;
        }
        const std::uint32_t middle = frame.width / 2;
        const PixelRect halves[] = {{0, 0, middle, frame.height}, {middle, 0, frame.width, frame.height}};
        std::vector<double> wall;
        std::vector<double> processor;
        std::size_t bytes = 0;
        bool cut = true;
        for (int run = 0; run < kRuns + kWarmUps; ++run) {
            // A copy a byte longer each run, so that no run finds the last
            // one's walk of the picture kept, as a new sheet would not.
            std::vector<std::uint8_t> sheet = jpeg;
            sheet.resize(sheet.size() + static_cast<std::size_t>(run), 0);
            const auto start = std::chrono::steady_clock::now();
            const double used = processorMs();
            bytes = 0;
            for (const PixelRect& half : halves) {
                const auto part = cutJpeg(sheet, half);
                cut = cut && part.has_value();
                bytes += part ? part->bytes.size() : 0;
            }
            if (run >= kWarmUps) {
                processor.push_back(processorMs() - used);
                wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        }
        std::printf("%s: %ux%u %s, %zu KB; both halves %.0f ms (processor %.0f ms); halves %s %zu KB (%.3fx); load %s\n",
                    argv[i], frame.width, frame.height, frame.progressive ? "progressive" : "sequential",
                    jpeg.size() / 1000, median(wall), median(processor), cut ? "" : "NOT CUT", bytes / 1000,
                    static_cast<double>(bytes) / static_cast<double>(jpeg.size()), loadAverage().c_str());
    }
}
