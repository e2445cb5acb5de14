#pragma once

#include <string_view>

namespace tamsy_corvel_desktop_lib {

// The raw service origin text the program is built for. The programs built
// on this library differ in it (the release program, the loopback test
// build, tests with an origin of their own), so each program compiles
// service_origin.cpp itself, with the origin it defines.
std::string_view compiled_service_origin();

} // namespace tamsy_corvel_desktop_lib
