#pragma once

// The names of the program's own commands, exactly as pages invoke them.
// The dispatcher, the application's permission manifest (whose identifiers
// follow from them) and the capability table all take them from here.

#include <string_view>

namespace tamsy::manifest::command_name {

inline constexpr std::string_view desktop_check_connectivity = "desktop_check_connectivity";
inline constexpr std::string_view desktop_forgot_password = "desktop_forgot_password";
inline constexpr std::string_view desktop_login = "desktop_login";
inline constexpr std::string_view desktop_register = "desktop_register";
inline constexpr std::string_view desktop_reset_password = "desktop_reset_password";
inline constexpr std::string_view open_dashboard = "open_dashboard";
inline constexpr std::string_view open_handoff = "open_handoff";
inline constexpr std::string_view open_projection_window = "open_projection_window";

} // namespace tamsy::manifest::command_name
