#pragma once

#include <string_view>

namespace tamsy_corvel_desktop_lib {

// The raw service origin text fixed at build time. It lives in its own small
// library so that the test build can link the same program against a
// loopback origin.
std::string_view compiled_service_origin();

} // namespace tamsy_corvel_desktop_lib
