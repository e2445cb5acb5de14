#pragma once

// The capability table: the 100 command keys the application grants, each
// callable from the windows "main" and "projection" by the local page and
// by HTTPS pages of the development and service hosts.

#include "platform/base/result.h"
#include "platform/webview/context/command_authority.h"

#include <array>
#include <string>
#include <string_view>

namespace tamsy::manifest {

// The expansion of the application's default set and the core set, written
// out in byte order (a test checks it against the manifests).
extern const std::array<std::string_view, 100> granted_command_keys;

struct CapabilityTableError {
    std::string message;
};

// `dev_host` and `service_host` are host texts as a URL's host getter gives
// them (a port, when the origin has one, included). Every pattern is compiled
// here, once.
Result<webview::CapabilityTable, CapabilityTableError> build_capability_table(std::string_view dev_host,
    std::string_view service_host);

} // namespace tamsy::manifest
