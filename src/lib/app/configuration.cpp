/*
 * Takes apart two texts of the configuration: the origin, for its scheme, and the version, for its
 * numbers.
 */
#include "app/configuration.hpp"

#include <charconv>

namespace sheetcleave {

std::string_view appScheme(const AppConfig& config) {
    const auto end = config.appOrigin.find("://");
    return end == std::string_view::npos ? std::string_view{} : config.appOrigin.substr(0, end);
}

std::array<unsigned, 3> versionNumbers(std::string_view version) {
    std::array<unsigned, 3> numbers{};
    for (unsigned& number : numbers) {
        const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
        // A part too large for unsigned fails here like a non-digit. Reading stops at the first
        // bad part, so "3.x.1" gives 3, 0, 0.
        if (error != std::errc()) {
            number = 0;
            break;
        }
        version.remove_prefix(static_cast<std::size_t>(end - version.data()));
        if (version.empty() || version.front() != '.') break;
        version.remove_prefix(1);
    }
    return numbers;
}

}  // namespace sheetcleave
