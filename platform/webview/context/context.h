#pragma once

// The application context: everything the shell needs of the program,
// built once at start-up and read-only afterwards.

#include "platform/webview/context/command_authority.h"
#include "platform/webview/context/configuration.h"
#include "platform/webview/context/embedded_files.h"
#include "platform/webview/context/semantic_version.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamsy::webview {

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Non-premultiplied 8-bit RGBA rows from the top, in read-only data that the
// context refers to in place.
struct WindowIcon {
    const uint8_t* rgba { nullptr };
    size_t size { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };

    std::span<const uint8_t> bytes() const { return { rgba, size }; }
};

// Scripts the shell injects into the top frame of every page at document
// start. The texts are the shell's own; the program only says which.
enum class GlobalScript : uint8_t {
    ShellApi, // window.__TAMSY_CORVEL__
};

struct Context {
    Configuration config;
    PackageInfo package_info;
    std::optional<WindowIcon> app_icon;
    WindowIcon default_window_icon;
    CommandAuthority authority;
    std::unique_ptr<EmbeddedFiles> assets;
    std::vector<GlobalScript> global_scripts;
};

} // namespace tamsy::webview
