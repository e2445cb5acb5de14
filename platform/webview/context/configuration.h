#pragma once

// The application's configuration as the shell reads it: identity, the
// windows it creates at start-up, security, switches, build and bundle
// settings. Every value is compiled in by the program; nothing here is read
// from a file.

#include "platform/url/url.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamsy::webview {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> schema;
    std::optional<std::string> main_binary_name;
};

struct LogicalSize {
    double width { 0 };
    double height { 0 };
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
    double x { 0 };
    double y { 0 };
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Rgba8 {
    uint8_t r { 0 }, g { 0 }, b { 0 }, a { 0 };
};

enum class Theme : uint8_t { Light, Dark };

// Developer tools: on in debug builds and off otherwise unless a window says.
enum class Devtools : uint8_t { ShellDefault, Enabled, Disabled };

struct WindowConfig {
    std::string label;
    // Address relative to the local origin ("index.html" is
    // tamsy://localhost/index.html), or an absolute address.
    std::string url;
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position; // none: the window manager places it
    bool center { false };
    bool create_at_start { true };

    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorations { true };
    bool shadow { true };
    bool visible { true };
    bool focus { true };
    bool focusable { true };
    bool fullscreen { false };
    bool maximized { false };
    bool transparent { false };
    bool always_on_top { false };
    bool always_on_bottom { false };
    bool visible_on_all_workspaces { false };
    bool skip_taskbar { false };
    bool content_protected { false };

    bool drag_drop_enabled { true };
    bool javascript_enabled { true };
    bool incognito { false };
    bool zoom_hotkeys_enabled { false };
    bool browser_extensions_enabled { false };

    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
    std::optional<Rgba8> background_color;
    std::optional<std::string> parent;
    std::optional<Theme> theme; // none: follows the desktop
    Devtools devtools { Devtools::ShellDefault };
};

struct AssetProtocol {
    bool enabled { false };
    std::vector<std::string> scope;
};

struct SecurityConfig {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    // Extra response headers for served files: (name, value).
    std::vector<std::pair<std::string, std::string>> headers;
    bool freeze_prototype { false };
    bool disable_csp_modification { false };
    AssetProtocol asset_protocol;
    bool isolation { false };
    std::vector<std::string> capabilities;
};

struct AppSwitches {
    bool with_global_api { false };
    // When false the GTK application is created without an application id.
    bool enable_gtk_app_id { false };
    bool macos_private_api { false };
    bool tray_icon { false };
};

struct BuildConfig {
    url::Url dev_url;
    std::string frontend_dist;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> runner;
    std::vector<std::string> features;
    std::vector<std::string> additional_watch_folders;
};

struct BundleConfig {
    std::vector<std::string> icons;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> license_file;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::vector<std::string> resources;
    std::vector<std::string> external_bin;
    std::vector<std::string> file_associations;
};

struct Configuration {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    AppSwitches app;
    BuildConfig build;
    BundleConfig bundle;
    // Plug-in name -> its settings as JSON text.
    std::map<std::string, std::string> plugins;
};

} // namespace tamsy::webview
