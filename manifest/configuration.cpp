#include "manifest/configuration.h"

namespace tamsy::manifest {

webview::Identity build_identity()
{
    webview::Identity identity;
    identity.product_name = product_name;
    identity.version = version_text;
    identity.identifier = identifier;
    return identity;
}

webview::WindowConfig build_main_window()
{
    webview::WindowConfig window;
    window.label = main_window_label;
    window.url = "index.html";
    window.title = product_name;
    window.inner_size = { 1180, 760 };
    window.min_inner_size = webview::LogicalSize { 960, 640 };
    // Everything else keeps the defaults of WindowConfig, which are this
    // window's: resizable, decorated, visible, focused, scripts on, zoom
    // hot keys off, persistent website data, no position of its own.
    return window;
}

webview::SecurityConfig build_security()
{
    // No content-security policy, no extra headers, prototypes left
    // unfrozen, no local-file protocol.
    return {};
}

webview::AppSwitches build_app_switches()
{
    webview::AppSwitches app;
    app.with_global_api = true;
    app.enable_gtk_app_id = false;
    app.macos_private_api = false;
    app.tray_icon = false;
    return app;
}

webview::BuildConfig build_build_config(url::Url dev_url)
{
    webview::BuildConfig build;
    build.dev_url = std::move(dev_url);
    build.frontend_dist = "../dist";
    return build;
}

webview::BundleConfig build_bundle()
{
    webview::BundleConfig bundle;
    bundle.icons = {
        "icons/32x32.png",
        "icons/64x64.png",
        "icons/128x128.png",
        "icons/128x128@2x.png",
        "icons/icon.png",
        "icons/icon.icns",
        "icons/icon.ico",
    };
    return bundle;
}

webview::PackageInfo build_package_info(webview::SemanticVersion version)
{
    webview::PackageInfo info;
    info.name = product_name;
    info.version = std::move(version);
    info.authors = "korvandel";
    info.description = "TamsyCorvel desktop shell";
    info.package_name = "tamsy-corvel-desktop";
    return info;
}

} // namespace tamsy::manifest
