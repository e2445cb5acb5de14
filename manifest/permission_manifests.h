#pragma once

// The permission manifests of the application and of the shell's plug-ins:
// the vocabulary in which the grant is written. The access check never
// reads them; the capability table is their expansion.

#include "platform/webview/context/command_authority.h"

#include <set>
#include <string>
#include <string_view>

namespace tamsy::manifest {

// The key of the application's own manifest: none of the "core" keys, and
// sorting before them.
inline constexpr std::string_view application_manifest_key = "__app__";
inline constexpr std::string_view core_manifest_key = "core";

webview::PermissionManifests build_permission_manifests();

struct ExpandedGrant {
    std::set<std::string> allowed; // command keys, in byte order
    std::set<std::string> denied;
};

// The command keys that the application's default set and the core set
// reach: bare names for the application's commands, "plugin:<name>|<cmd>"
// for a plug-in's.
ExpandedGrant expand_granted_sets(const webview::PermissionManifests& manifests);

} // namespace tamsy::manifest
