#pragma once

#include <string_view>

namespace tamsy_corvel_desktop_lib::run {

// The development server's address text fixed at build time. It lives in its
// own small library, as the service origin does, so that a test build can
// link the same program against an address that does not parse.
std::string_view compiled_dev_server_url();

} // namespace tamsy_corvel_desktop_lib::run
