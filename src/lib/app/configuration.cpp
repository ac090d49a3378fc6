#include "app/configuration.hpp"

namespace sheetcleave {

std::string_view appScheme(const AppConfig& config) {
    const auto end = config.appOrigin.find("://");
    return end == std::string_view::npos ? std::string_view{} : config.appOrigin.substr(0, end);
}

}  // namespace sheetcleave
