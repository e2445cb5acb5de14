#pragma once

// The application's compiled-in configuration and package information.

#include "platform/webview/context/context.h"

#include <string_view>

namespace tamsy::manifest {

inline constexpr std::string_view product_name = "TamsyCorvel";
inline constexpr std::string_view version_text = "0.1.0";
inline constexpr std::string_view identifier = "app.tamsycorvel.desktop";
// The labels of the application's windows: the main window is configured
// here and created at start-up; the projection window is created by its
// command. The capability table grants commands to both.
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view projection_window_label = "projection";

// The pieces of the configuration in the order the context is built.
webview::Identity build_identity();
webview::WindowConfig build_main_window();
webview::SecurityConfig build_security();
webview::AppSwitches build_app_switches();
webview::BuildConfig build_build_config(url::Url dev_url);
webview::BundleConfig build_bundle();

webview::PackageInfo build_package_info(webview::SemanticVersion version);

} // namespace tamsy::manifest
