/*
 * Builds the permission manifests for the application's own commands, for the core shell and for
 * each plug-in, then expands the granted default sets into the command keys they allow and deny.
 * build_permission_manifests makes one manifest per key. The application manifest has allow
 * permissions only, each plug-in has an allow and a deny permission per command plus its listed
 * default set, and the core manifest holds only a default set that names the plug-ins' default
 * sets. expand_granted_sets starts from the default sets of the application and core manifests,
 * follows "key:set" references recursively through expand_set, and collects command keys into
 * sorted sets. Every lookup during expansion uses at(), so each referenced manifest, set and
 * permission must already exist in the built manifests.
 */
#include "manifest/permission_manifests.h"

#include "manifest/command_names.h"

#include <array>
#include <vector>

namespace tamsy::manifest {

namespace {

using webview::Permission;
using webview::PermissionManifest;
using webview::PermissionManifests;
using webview::PermissionSet;

// One plug-in's manifest key, its commands and its default set. Every default_set entry must equal
// an identifier that plugin_manifest derives from commands, or the at() lookup in expand_set fails
// on it.
struct PluginCommands {
    std::string_view key;
    std::vector<std::string_view> commands;      // byte order
    std::vector<std::string_view> default_set;   // permission identifiers, in set order
};

// Identifiers follow from commands: "allow-"/"deny-" and '_' as '-'.
std::string permission_identifier(std::string_view prefix, std::string_view command)
{
    // Only '_' is rewritten and every other character is copied, so prefix "allow-" with
    // "set_as_app_menu" gives "allow-set-as-app-menu".
    std::string identifier(prefix);
    for (char c : command)
        identifier += c == '_' ? '-' : c;
    return identifier;
}

// The allowed command keeps its underscores; only the identifier uses dashes.
Permission allow_permission(std::string_view command)
{
    Permission permission;
    permission.identifier = permission_identifier("allow-", command);
    permission.allowed_commands.emplace_back(command);
    return permission;
}

// Mirrors allow_permission, filling denied_commands under a "deny-" identifier.
Permission deny_permission(std::string_view command)
{
    Permission permission;
    permission.identifier = permission_identifier("deny-", command);
    permission.denied_commands.emplace_back(command);
    return permission;
}

// The identifier "default" is the one name that expand_set resolves through default_set rather
// than permission_sets.
PermissionSet default_set(const std::vector<std::string_view>& members)
{
    PermissionSet set;
    set.identifier = "default";
    set.members.assign(members.begin(), members.end());
    return set;
}

// The application's commands get allow permissions only, never deny ones, and all eight of them
// are members of its default set.
PermissionManifest application_manifest()
{
    // In the order of the default set; the permissions keep byte order.
    static constexpr std::array<std::string_view, 8> commands {
        command_name::desktop_login,
        command_name::desktop_register,
        command_name::desktop_forgot_password,
        command_name::desktop_reset_password,
        command_name::desktop_check_connectivity,
        command_name::open_handoff,
        command_name::open_dashboard,
        command_name::open_projection_window,
    };
    PermissionManifest manifest;
    // Starts empty and is filled in the loop, so each set member is the same identifier that the
    // matching permission is stored under.
    PermissionSet set = default_set({});
    for (auto command : commands) {
        auto permission = allow_permission(command);
        set.members.push_back(permission.identifier);
        manifest.permissions.emplace(permission.identifier, std::move(permission));
    }
    manifest.default_set = std::move(set);
    return manifest;
}

// No permissions of its own: each member is "<plug-in key>:default", so expanding this set pulls
// in each listed plug-in's default set.
PermissionManifest core_manifest()
{
    PermissionManifest manifest;
    manifest.default_set = default_set({
        "core:path:default",
        "core:event:default",
        "core:window:default",
        "core:webview:default",
        "core:app:default",
        "core:image:default",
        "core:resources:default",
        "core:menu:default",
        "core:tray:default",
    });
    return manifest;
}

// Built once, on the first call, and the returned reference stays valid for the rest of the
// program. A default set can name fewer commands than the plug-in has: core:webview lists 18
// commands but allows only 4 by default.
const std::vector<PluginCommands>& plugin_commands()
{
    static const std::vector<PluginCommands> plugins {
        { "core:app",
            { "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
                "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
                "set_app_theme", "set_dock_visibility", "shell_version", "supports_multiple_windows",
                "version" },
            { "allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
                "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows" } },
        { "core:event",
            { "emit", "emit_to", "listen", "unlisten" },
            { "allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to" } },
        { "core:image",
            { "from_bytes", "from_path", "new", "rgba", "size" },
            { "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size" } },
        { "core:menu",
            { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                "set_checked", "set_enabled", "set_icon", "set_text", "text" },
            { "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
                "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
                "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled",
                "allow-set-enabled", "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp",
                "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked",
                "allow-set-icon" } },
        { "core:path",
            { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory" },
            { "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
                "allow-extname", "allow-basename", "allow-is-absolute" } },
        { "core:resources", { "close" }, { "allow-close" } },
        { "core:tray",
            { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                "set_title", "set_tooltip", "set_visible" },
            { "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
                "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
                "allow-set-icon-as-template", "allow-set-icon-with-as-template",
                "allow-set-show-menu-on-left-click" } },
        { "core:webview",
            { "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
                "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
                "set_webview_background_color", "set_webview_focus", "set_webview_position",
                "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
                "webview_show", "webview_size" },
            { "allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                "allow-internal-toggle-devtools" } },
        { "core:window",
            { "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
                "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
                "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
                "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
                "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
                "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
                "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
                "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
                "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
                "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
                "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
                "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
                "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
                "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
                "title", "toggle_maximize", "unmaximize", "unminimize" },
            { "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
                "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
                "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
                "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible",
                "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor",
                "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position",
                "allow-theme", "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
                "allow-internal-toggle-maximize" } },
    };
    return plugins;
}

// Each command yields two permissions, so core:resources with "close" gets "allow-close" and
// "deny-close". The default set is copied as listed, without checking it against the commands.
PermissionManifest plugin_manifest(const PluginCommands& plugin)
{
    PermissionManifest manifest;
    manifest.default_set = default_set(plugin.default_set);
    for (auto command : plugin.commands) {
        auto allow = allow_permission(command);
        manifest.permissions.emplace(allow.identifier, std::move(allow));
        auto deny = deny_permission(command);
        manifest.permissions.emplace(deny.identifier, std::move(deny));
    }
    return manifest;
}

// A member that contains a colon refers to a set in another manifest and is expanded recursively.
// Any other member is a permission identifier within manifest_key's own manifest.
void expand_set(const PermissionManifests& manifests, std::string_view manifest_key, const PermissionSet& set,
    ExpandedGrant& grant)
{
    const PermissionManifest& manifest = manifests.at(std::string(manifest_key));
    for (const auto& member : set.members) {
        // Splitting at the last colon lets the manifest key contain colons: "core:tray:default"
        // gives key "core:tray" and set "default".
        if (auto colon = member.rfind(':'); colon != std::string::npos) {
            // "<manifest key>:<set>": the named set of another manifest.
            std::string other_key = member.substr(0, colon);
            std::string set_id = member.substr(colon + 1);
            const PermissionManifest& other = manifests.at(other_key);
            // "default" reads the manifest's default_set; any other set name is looked up in
            // permission_sets.
            const PermissionSet& other_set = set_id == "default" ? other.default_set.value()
                                                                 : other.permission_sets.at(set_id);
            expand_set(manifests, other_key, other_set, grant);
            continue;
        }
        const Permission& permission = manifest.permissions.at(member);
        // Application commands stay bare. A plug-in command becomes "plugin:" plus the key after
        // its first colon, "|" and the command, so "core:window" with "set_title" gives
        // "plugin:window|set_title".
        auto key_for = [&](const std::string& command) {
            if (manifest_key == application_manifest_key)
                return command;
            std::string_view plugin = manifest_key.substr(manifest_key.find(':') + 1);
            return "plugin:" + std::string(plugin) + "|" + command;
        };
        // grant's sets drop duplicates, so a command reached through several sets is recorded
        // once. Every default set built in this file names only allow- permissions, so denied
        // stays empty for these manifests.
        for (const auto& command : permission.allowed_commands)
            grant.allowed.insert(key_for(command));
        for (const auto& command : permission.denied_commands)
            grant.denied.insert(key_for(command));
    }
}

} // namespace

// Keys are "__app__", "core" and each plug-in's key. expand_granted_sets needs the first two to be
// present.
PermissionManifests build_permission_manifests()
{
    PermissionManifests manifests;
    manifests.emplace(application_manifest_key, application_manifest());
    manifests.emplace(core_manifest_key, core_manifest());
    for (const auto& plugin : plugin_commands())
        manifests.emplace(plugin.key, plugin_manifest(plugin));
    return manifests;
}

ExpandedGrant expand_granted_sets(const PermissionManifests& manifests)
{
    ExpandedGrant grant;
    // Only these two default sets are granted. Plug-in sets are reached only through the core
    // set's references, and the order of expansion does not matter because the results are sets.
    for (auto key : { application_manifest_key, core_manifest_key }) {
        const auto& manifest = manifests.at(std::string(key));
        expand_set(manifests, key, manifest.default_set.value(), grant);
    }
    return grant;
}

} // namespace tamsy::manifest
