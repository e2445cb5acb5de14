// The context as the loopback test build constructs it, for the loopback
// service origin: configuration, package information, icon, manifests,
// capability table and the access decisions the shell takes from it.

#include "icons/default_window_icon.h"
#include "manifest/application_context.h"
#include "manifest/capability_table.h"
#include "manifest/permission_manifests.h"
#include "tests/webview/context/fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

using namespace tamsy::webview;
namespace run = tamsy_corvel_desktop_lib::run;

// The function-local static builds the Context once, on first call, through run::inner with the
// embedded fixture files, the loopback service origin and the dev server URL. Every test then
// reads the same instance. A build error is reported through ADD_FAILURE with its message.
const Context& context()
{
    static const Context built = [] {
        auto result = run::inner(
            EmbeddedFiles(tamsy_test::fixture_files()), TAMSY_TEST_SERVICE_ORIGIN, TAMSY_DEV_SERVER_URL);
        if (!result)
            ADD_FAILURE() << result.error().message;
        return std::move(result).value();
    }();
    return built;
}

const std::string service_origin = TAMSY_TEST_SERVICE_ORIGIN; // https://127.0.0.1:<port>

// schema and main_binary_name must be unset, not merely empty.
TEST(Configuration, Identity)
{
    const auto& identity = context().config.identity;
    EXPECT_EQ(identity.product_name, "TamsyCorvel");
    EXPECT_EQ(identity.version, "0.1.0");
    EXPECT_EQ(identity.identifier, "app.tamsycorvel.desktop");
    EXPECT_EQ(identity.identifier.size(), 23u);
    EXPECT_FALSE(identity.schema.has_value());
    EXPECT_FALSE(identity.main_binary_name.has_value());
}

// One window labelled main, loaded from index.html at 1180×760 with a 960×640 minimum, no maximum
// and no fixed position. The two loops group every flag that must be on and every flag that must
// be off. The single || check asserts that all optional overrides are unset.
TEST(Configuration, OneMainWindow)
{
    ASSERT_EQ(context().config.windows.size(), 1u);
    const auto& w = context().config.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "TamsyCorvel");
    EXPECT_EQ(w.inner_size.width, 1180.0);
    EXPECT_EQ(w.inner_size.height, 760.0);
    ASSERT_TRUE(w.min_inner_size.has_value());
    EXPECT_EQ(w.min_inner_size->width, 960.0);
    EXPECT_EQ(w.min_inner_size->height, 640.0);
    EXPECT_FALSE(w.max_inner_size.has_value());
    EXPECT_FALSE(w.position.has_value());
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.create_at_start);
    for (bool on : { w.resizable, w.maximizable, w.minimizable, w.closable, w.decorations, w.shadow, w.visible,
             w.focus, w.focusable, w.drag_drop_enabled, w.javascript_enabled })
        EXPECT_TRUE(on);
    for (bool off : { w.fullscreen, w.maximized, w.transparent, w.always_on_top, w.always_on_bottom,
             w.visible_on_all_workspaces, w.skip_taskbar, w.content_protected, w.incognito,
             w.zoom_hotkeys_enabled, w.browser_extensions_enabled })
        EXPECT_FALSE(off);
    EXPECT_FALSE(w.user_agent || w.proxy_url || w.data_directory || w.background_color || w.parent || w.theme);
    EXPECT_EQ(w.devtools, Devtools::ShellDefault);
}

// The configuration carries no CSP, extra headers, asset protocol, isolation or capabilities of
// its own. The dev URL keeps its explicit port 1420, and href() ends with "/" for its empty path.
TEST(Configuration, SecuritySwitchesBuildBundlePlugins)
{
    const auto& config = context().config;
    EXPECT_FALSE(config.security.csp.has_value());
    EXPECT_FALSE(config.security.dev_csp.has_value());
    EXPECT_TRUE(config.security.headers.empty());
    EXPECT_FALSE(config.security.freeze_prototype);
    EXPECT_FALSE(config.security.disable_csp_modification);
    EXPECT_FALSE(config.security.asset_protocol.enabled);
    EXPECT_TRUE(config.security.asset_protocol.scope.empty());
    EXPECT_FALSE(config.security.isolation);
    EXPECT_TRUE(config.security.capabilities.empty());

    EXPECT_TRUE(config.app.with_global_api);
    EXPECT_FALSE(config.app.enable_gtk_app_id);
    EXPECT_FALSE(config.app.macos_private_api);
    EXPECT_FALSE(config.app.tray_icon);

    EXPECT_EQ(config.build.dev_url.href(), "http://localhost:1420/");
    EXPECT_EQ(config.build.dev_url.port(), 1420);
    EXPECT_EQ(config.build.frontend_dist, "../dist");
    EXPECT_FALSE(config.build.before_dev_command || config.build.before_build_command || config.build.runner);
    EXPECT_TRUE(config.build.features.empty());

    EXPECT_EQ(config.bundle.icons,
        (std::vector<std::string> { "icons/32x32.png", "icons/64x64.png", "icons/128x128.png",
            "icons/128x128@2x.png", "icons/icon.png", "icons/icon.icns", "icons/icon.ico" }));
    EXPECT_FALSE(config.bundle.publisher || config.bundle.homepage || config.bundle.copyright
        || config.bundle.license || config.bundle.category || config.bundle.short_description);
    EXPECT_TRUE(config.plugins.empty());
}

// SemanticVersion equality covers all five fields, so the empty pre-release and build strings are
// part of the expected value; to_string() leaves them out.
TEST(PackageInfo, Values)
{
    const auto& info = context().package_info;
    EXPECT_EQ(info.name, "TamsyCorvel");
    EXPECT_EQ(info.version, (SemanticVersion { 0, 1, 0, "", "" }));
    EXPECT_EQ(info.version.to_string(), "0.1.0");
    EXPECT_EQ(info.authors, "korvandel");
    EXPECT_EQ(info.description, "TamsyCorvel desktop shell");
    EXPECT_EQ(info.package_name, "tamsy-corvel-desktop");
}

// No app icon is configured, so the default window icon is used. At 32×32 RGBA it takes 32*32*4 =
// 4096 bytes. The asset table must resolve "/index.html" with its leading slash.
TEST(Context, IconScriptsAndFiles)
{
    EXPECT_FALSE(context().app_icon.has_value());
    EXPECT_EQ(context().global_scripts, std::vector<GlobalScript> { GlobalScript::ShellApi });
    ASSERT_NE(context().assets, nullptr);
    EXPECT_NE(context().assets->find("/index.html"), nullptr);

    const WindowIcon& icon = context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.size, 4096u);
    // Referred to in place, not copied.
    EXPECT_EQ(icon.rgba, tamsy_corvel_desktop_lib::default_window_icon().rgba);
}

// Pixel (x, y) starts at byte (y*32 + x)*4 in row-major RGBA. For example, (1, 16) starts at
// (16*32 + 1)*4 = 2052. Index 3 of each pixel is alpha, so the four corners must be fully
// transparent.
TEST(DefaultWindowIcon, CornersTransparentBodyDark)
{
    auto pixels = tamsy_corvel_desktop_lib::default_window_icon().bytes();
    ASSERT_EQ(pixels.size(), 4096u);
    auto pixel = [&](int x, int y) { return pixels.subspan(static_cast<size_t>((y * 32 + x) * 4), 4); };
    for (auto [x, y] : { std::pair { 0, 0 }, { 31, 0 }, { 0, 31 }, { 31, 31 } })
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    // The dark square at the middle of the left edge, opaque #101417.
    auto dark = pixel(1, 16);
    EXPECT_EQ(std::vector<uint8_t>(dark.begin(), dark.end()), (std::vector<uint8_t> { 0x10, 0x14, 0x17, 0xFF }));
}

// The expected list only matches if the manifests iterate in key order, with the application
// manifest first. "core" comes before "core:app" because a prefix sorts first.
TEST(PermissionManifests, ElevenManifestsInKeyOrderApplicationFirst)
{
    const auto& manifests = context().authority.manifests;
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : manifests)
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> { std::string(tamsy::manifest::application_manifest_key), "core", "core:app",
            "core:event", "core:image", "core:menu", "core:path", "core:resources", "core:tray", "core:webview",
            "core:window" }));
}

// One row per manifest: its key, how many permissions it holds and how many members its default
// set lists.
struct ManifestCase {
    const char* name;
    std::string_view key;
    size_t permissions;
    size_t default_members;
};

class PermissionManifestShape : public testing::TestWithParam<ManifestCase> { };

// Every permission is keyed by its own identifier, has no description, scope, platforms or
// version, and names exactly one command, either allowed or denied. The identifier is rebuilt from
// that command, so "set_title" allowed must give "allow-set-title"; hence identifiers hold no '_'
// and commands no '-'. Default members must be unique and, outside core, must name allow
// permissions of the same manifest.
TEST_P(PermissionManifestShape, CountsAndInvariants)
{
    const auto& c = GetParam();
    const auto& manifest = context().authority.manifests.at(std::string(c.key));
    EXPECT_EQ(manifest.permissions.size(), c.permissions);
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_EQ(manifest.default_set->members.size(), c.default_members);
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.schema.has_value());
    for (const auto& [identifier, permission] : manifest.permissions) {
        EXPECT_EQ(identifier, permission.identifier);
        EXPECT_FALSE(permission.description || permission.scope.allow || permission.scope.deny
            || permission.platforms || permission.version)
            << identifier;
        EXPECT_EQ(identifier.find('_'), std::string::npos);
        bool allows = permission.allowed_commands.size() == 1 && permission.denied_commands.empty();
        bool denies = permission.denied_commands.size() == 1 && permission.allowed_commands.empty();
        // allows != denies rejects a permission with no command at all, one with both lists
        // filled, and one listing more than one command.
        ASSERT_TRUE(allows != denies) << identifier;
        std::string command = allows ? permission.allowed_commands[0] : permission.denied_commands[0];
        EXPECT_EQ(command.find('-'), std::string::npos);
        std::replace(command.begin(), command.end(), '_', '-');
        EXPECT_EQ(identifier, (allows ? "allow-" : "deny-") + command);
    }
    std::set<std::string> seen;
    for (const auto& member : manifest.default_set->members) {
        EXPECT_TRUE(seen.insert(member).second) << member;
        // core holds no permissions of its own (0 in the table); its members are other manifests'
        // default sets, so they cannot be looked up here.
        if (c.key == "core")
            continue;
        auto found = manifest.permissions.find(member);
        ASSERT_NE(found, manifest.permissions.end()) << member;
        EXPECT_EQ(found->second.allowed_commands.size(), 1u) << member;
    }
}

// Per-manifest counts. The application manifest's 8 permissions are all in its default set, and
// core lists 9 defaults, one for each core:* manifest.
constexpr std::array manifest_cases {
    ManifestCase { "application", tamsy::manifest::application_manifest_key, 8, 8 },
    ManifestCase { "core", "core", 0, 9 },
    ManifestCase { "app", "core:app", 30, 8 },
    ManifestCase { "event", "core:event", 8, 4 },
    ManifestCase { "image", "core:image", 10, 5 },
    ManifestCase { "menu", "core:menu", 44, 22 },
    ManifestCase { "path", "core:path", 16, 8 },
    ManifestCase { "resources", "core:resources", 2, 1 },
    ManifestCase { "tray", "core:tray", 24, 12 },
    ManifestCase { "webview", "core:webview", 36, 4 },
    ManifestCase { "window", "core:window", 156, 28 },
};

INSTANTIATE_TEST_SUITE_P(Table, PermissionManifestShape, testing::ValuesIn(manifest_cases),
    [](const auto& info) { return std::string(info.param.name); });

// The table sums to 8+0+30+8+10+44+16+2+24+36+156 = 334. A permission with no allowed command
// counts as deny, which the shape test makes exact. With all 8 application permissions allowing,
// the core manifests hold 163 of each kind.
TEST(PermissionManifests, Totals)
{
    size_t allow = 0, deny = 0;
    for (const auto& [key, manifest] : context().authority.manifests) {
        for (const auto& [identifier, permission] : manifest.permissions)
            (permission.allowed_commands.empty() ? deny : allow)++;
    }
    EXPECT_EQ(allow + deny, 334u);
    EXPECT_EQ(allow, 171u);
    EXPECT_EQ(deny, 163u);
}

// The default set keeps its declared order, while the permissions map iterates alphabetically; the
// two lists hold the same eight identifiers in different orders. None of them denies. Core's
// default members are likewise in declared order, not sorted.
TEST(PermissionManifests, ApplicationDefaultSetOrder)
{
    const auto& manifest = context().authority.manifests.at(std::string(tamsy::manifest::application_manifest_key));
    EXPECT_EQ(manifest.default_set->members,
        (std::vector<std::string> { "allow-desktop-login", "allow-desktop-register", "allow-desktop-forgot-password",
            "allow-desktop-reset-password", "allow-desktop-check-connectivity", "allow-open-handoff",
            "allow-open-dashboard", "allow-open-projection-window" }));
    std::vector<std::string> stored;
    for (const auto& [identifier, permission] : manifest.permissions) {
        stored.push_back(identifier);
        EXPECT_TRUE(permission.denied_commands.empty());
    }
    EXPECT_EQ(stored,
        (std::vector<std::string> { "allow-desktop-check-connectivity", "allow-desktop-forgot-password",
            "allow-desktop-login", "allow-desktop-register", "allow-desktop-reset-password", "allow-open-dashboard",
            "allow-open-handoff", "allow-open-projection-window" }));
    EXPECT_EQ(context().authority.manifests.at("core").default_set->members,
        (std::vector<std::string> { "core:path:default", "core:event:default", "core:window:default",
            "core:webview:default", "core:app:default", "core:image:default", "core:resources:default",
            "core:menu:default", "core:tray:default" }));
}

// allow-close exists in both resources and window, but only the resources default set includes it.
// This matches AuthorityShape, where plugin:resources|close is granted and plugin:window|close is
// absent. allow-new is checked in image, menu and tray.
TEST(PermissionManifests, AllowCloseInResourcesAndWindow)
{
    const auto& manifests = context().authority.manifests;
    const auto& resources = manifests.at("core:resources");
    const auto& window = manifests.at("core:window");
    ASSERT_TRUE(resources.permissions.contains("allow-close"));
    ASSERT_TRUE(window.permissions.contains("allow-close"));
    auto in_default = [](const PermissionManifest& m, std::string_view id) {
        const auto& members = m.default_set->members;
        return std::find(members.begin(), members.end(), id) != members.end();
    };
    EXPECT_TRUE(in_default(resources, "allow-close"));
    EXPECT_FALSE(in_default(window, "allow-close"));
    for (auto key : { "core:image", "core:menu", "core:tray" })
        EXPECT_TRUE(manifests.at(key).permissions.contains("allow-new")) << key;
}

// Expanding the default sets gives no denials and must equal both the hand-written, sorted
// granted_command_keys and the keys of the built allowed_commands table. The 100 keys are the
// application's 8 default members, which lack the "plugin:" prefix, plus core's nine sets:
// 8+4+5+22+8+1+12+4+28 = 92.
TEST(CapabilityTable, ExpansionOfTheGrantIsTheHundredKeys)
{
    auto grant = tamsy::manifest::expand_granted_sets(context().authority.manifests);
    EXPECT_TRUE(grant.denied.empty());
    std::vector<std::string> expanded(grant.allowed.begin(), grant.allowed.end());
    std::vector<std::string> written(tamsy::manifest::granted_command_keys.begin(),
        tamsy::manifest::granted_command_keys.end());
    EXPECT_EQ(expanded, written);
    EXPECT_EQ(expanded.size(), 100u);

    std::vector<std::string> table;
    for (const auto& [key, entries] : context().authority.allowed_commands)
        table.push_back(key);
    EXPECT_EQ(table, written);
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const auto& k) { return !k.starts_with("plugin:"); }),
        8);
}

// There are no denials, command scopes or global scope. Keys outside the default sets are absent
// from the table even though their permissions exist in the manifests.
TEST(CapabilityTable, AuthorityShape)
{
    const auto& authority = context().authority;
    EXPECT_TRUE(authority.denied_commands.empty());
    EXPECT_TRUE(authority.command_scopes.empty());
    EXPECT_TRUE(authority.global_scope.allow.empty() && authority.global_scope.deny.empty());
    EXPECT_TRUE(authority.own_commands_checked);
    for (auto absent : { "plugin:window|close", "plugin:window|set_title", "plugin:app|app_hide",
             "plugin:webview|create_webview_window" })
        EXPECT_FALSE(authority.allowed_commands.contains(absent)) << absent;
    EXPECT_TRUE(authority.allowed_commands.contains("plugin:resources|close"));
}

// Each granted key has three entries in a fixed order: 0 for local pages, 1 for any path on the
// dev host over https, and 2 for any path on the loopback service origin, port included. Each
// entry lists windows main and projection, no webviews and no scope. AccessDecision rows refer to
// these indices.
TEST(CapabilityTable, ThreeEntriesPerKey)
{
    const std::string service_pattern = "https://" + service_origin.substr(8) + "/*";
    for (const auto& [key, entries] : context().authority.allowed_commands) {
        ASSERT_EQ(entries.size(), 3u) << key;
        EXPECT_TRUE(entries[0].is_local());
        ASSERT_FALSE(entries[1].is_local());
        EXPECT_EQ(entries[1].remote->source(), "https://" TAMSY_DEV_HOST "/*");
        ASSERT_FALSE(entries[2].is_local());
        EXPECT_EQ(entries[2].remote->source(), service_pattern);
        for (const auto& entry : entries) {
            ASSERT_EQ(entry.windows.size(), 2u);
            EXPECT_EQ(entry.windows[0].source(), "main");
            EXPECT_EQ(entry.windows[1].source(), "projection");
            EXPECT_TRUE(entry.webviews.empty());
            EXPECT_FALSE(entry.scope_id.has_value());
        }
    }
}

// ---- Access decisions.

constexpr int refused = -1;

// One access check. An empty address means a local invocation; entry is the index of the single
// entry expected to match, or refused.
struct AccessCase {
    const char* name;
    std::string_view key;
    std::string_view window;
    std::string address; // "" for a local invocation
    int entry;           // the one entry selected, or refused
};

class AccessDecision : public testing::TestWithParam<AccessCase> { };

// The same label fills both label arguments. The decision is compared by address, so the matching
// entry must be that exact element of allowed_commands.
TEST_P(AccessDecision, AllowsOrRefuses)
{
    const auto& c = GetParam();
    std::optional<InvocationOrigin> origin;
    if (c.address.empty()) {
        origin = InvocationOrigin::local();
    } else {
        auto url = tamsy::url::Url::parse(c.address);
        ASSERT_TRUE(url.has_value()) << c.address;
        origin = InvocationOrigin::from_address(*url);
    }
    const auto& authority = context().authority;
    auto decision = authority.resolve_access(c.key, c.window, c.window, *origin);
    if (c.entry == refused) {
        EXPECT_FALSE(decision.has_value());
        return;
    }
    ASSERT_TRUE(decision.has_value());
    ASSERT_EQ(decision->size(), 1u);
    EXPECT_EQ(decision->front(), &authority.allowed_commands.find(c.key)->second[static_cast<size_t>(c.entry)]);
}

const std::string dev = "https://" TAMSY_DEV_HOST;
const std::string service_host_only = service_origin.substr(8, service_origin.rfind(':') - 8);

const std::array access_cases {
    AccessCase { "local_main_login", "desktop_login", "main", "", 0 },
    AccessCase { "local_address_main", "desktop_login", "main", "tamsy://localhost/?offline=1", 0 },
    AccessCase { "local_projection", "open_dashboard", "projection", "", 0 },
    AccessCase { "local_projection_shell_query", "plugin:window|title", "projection",
        "tamsy://localhost/index.html", 0 },
    AccessCase { "service_dashboard_projection", "open_projection_window", "main",
        service_origin + "/dashboard?desktop=1#slides", 2 },
    AccessCase { "service_in_projection", "open_projection_window", "projection",
        service_origin + "/dashboard/projection?mode=extend", 2 },
    AccessCase { "service_root", "plugin:app|version", "main", service_origin + "/", 2 },
    AccessCase { "service_no_path", "desktop_login", "main", service_origin, 2 },
    AccessCase { "service_deep_path", "plugin:event|listen", "main", service_origin + "/a/b/c?x=1&y=2", 2 },
    AccessCase { "dev_any_path", "open_handoff", "main", dev + "/desktop/auth/callback?t=1#f", 1 },
    AccessCase { "dev_root_projection", "plugin:window|inner_size", "projection", dev + "/", 1 },
    AccessCase { "service_over_http", "open_projection_window", "main",
        "http://" + service_origin.substr(8) + "/dashboard", refused },
    AccessCase { "dev_over_http", "desktop_login", "main", "http://" TAMSY_DEV_HOST "/", refused },
    AccessCase { "service_other_port", "desktop_login", "main", "https://" + service_host_only + ":1/", refused },
    AccessCase { "service_default_port", "desktop_login", "main", "https://" + service_host_only + "/", refused },
    AccessCase { "dev_sub_domain", "desktop_login", "main", "https://www." TAMSY_DEV_HOST "/", refused },
    AccessCase { "dev_with_port", "desktop_login", "main", "https://" TAMSY_DEV_HOST ":8443/", refused },
    AccessCase { "dev_as_prefix", "desktop_login", "main", "https://" TAMSY_DEV_HOST ".evil.example/", refused },
    AccessCase { "other_host", "open_handoff", "main", "https://example.com/desktop/auth/callback", refused },
    AccessCase { "other_local_host", "desktop_login", "main", "tamsy://elsewhere/", refused },
    AccessCase { "file_page", "desktop_login", "main", "file:///index.html", refused },
    AccessCase { "window_other", "desktop_login", "settings", "", refused },
    AccessCase { "window_capitalised", "desktop_login", "Main", "", refused },
    AccessCase { "window_upper", "open_dashboard", "PROJECTION", "", refused },
    AccessCase { "window_suffix", "desktop_login", "main2", "", refused },
    AccessCase { "window_trailing_blank", "desktop_login", "main ", "", refused },
    AccessCase { "window_empty", "desktop_login", "", "", refused },
    AccessCase { "window_other_remote", "open_projection_window", "popup", service_origin + "/dashboard", refused },
    AccessCase { "key_capitalised", "Desktop_login", "main", "", refused },
    AccessCase { "key_upper", "DESKTOP_LOGIN", "main", "", refused },
    AccessCase { "key_misspelt", "desktop_logon", "main", "", refused },
    AccessCase { "key_hyphenated", "desktop-login", "main", "", refused },
    AccessCase { "key_trailing_blank", "desktop_login ", "main", "", refused },
    AccessCase { "key_leading_blank", " desktop_login", "main", "", refused },
    AccessCase { "key_empty", "", "main", "", refused },
    AccessCase { "shell_key_outside_defaults", "plugin:window|set_title", "main", "", refused },
    AccessCase { "shell_app_hide", "plugin:app|app_hide", "main", service_origin + "/dashboard", refused },
    AccessCase { "shell_window_close", "plugin:window|close", "main", "", refused },
    AccessCase { "shell_plugin_case", "plugin:App|version", "main", "", refused },
};

INSTANTIATE_TEST_SUITE_P(Table, AccessDecision, testing::ValuesIn(access_cases),
    [](const auto& info) { return std::string(info.param.name); });

// For every granted key and both windows, each of the three allowed places yields a decision even
// with "any" as the other label. Any other window label is refused, even for a local invocation.
TEST(AccessDecision, EveryKeyFromEveryAllowedPlace)
{
    auto service = tamsy::url::Url::parse(service_origin + "/dashboard");
    auto development = tamsy::url::Url::parse(dev + "/x");
    ASSERT_TRUE(service && development);
    const auto& authority = context().authority;
    for (auto key : tamsy::manifest::granted_command_keys) {
        for (auto window : { "main", "projection" }) {
            EXPECT_TRUE(authority.resolve_access(key, window, "any", InvocationOrigin::local())) << key;
            EXPECT_TRUE(authority.resolve_access(key, window, "any", InvocationOrigin::remote(*service))) << key;
            EXPECT_TRUE(authority.resolve_access(key, window, "any", InvocationOrigin::remote(*development))) << key;
        }
        EXPECT_FALSE(authority.resolve_access(key, "other", "main", InvocationOrigin::local())) << key;
    }
}

} // namespace
