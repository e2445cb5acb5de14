#pragma once

// The types that the URL pattern's pieces share with its facade
// (url_pattern.h): the error, the component texts, the components and the
// case option.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsy::url {

struct PatternError {
    std::string message;
};

// The pattern's components as texts; a missing one is nullopt. base_url is
// the base that relative parts are taken from.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;
};

enum class PatternComponent : uint8_t {
    Protocol,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
};
inline constexpr size_t pattern_component_count = 8;
std::string_view pattern_component_name(PatternComponent);

enum class IgnoreCase : bool { No, Yes };

} // namespace tamsy::url
