#pragma once

// The origin at which the shell serves the embedded page files, written as
// the address of its root, against which window addresses resolve. Its
// scheme is the one registered with the engine; its host is the only one the
// scheme serves.

#include <cstddef>
#include <string_view>

namespace tamsy::webview {

inline constexpr std::string_view local_origin = "tamsy://localhost/";

namespace local_origin_detail {
inline constexpr std::size_t host_start = local_origin.find("://") + 3;
}

// Read from local_origin, so that the three cannot disagree.
inline constexpr std::string_view local_scheme = local_origin.substr(0, local_origin.find(':'));
inline constexpr std::string_view local_host = local_origin.substr(
    local_origin_detail::host_start, local_origin.find('/', local_origin_detail::host_start) - local_origin_detail::host_start);

} // namespace tamsy::webview
