#include "manifest/application_context.h"

#include "icons/default_window_icon.h"
#include "manifest/capability_table.h"
#include "manifest/configuration.h"
#include "manifest/permission_manifests.h"

#include <memory>

namespace tamsy_corvel_desktop_lib::run {

namespace {

using namespace tamsy;

// The host text of the service origin, as the table's remote pattern needs
// it: a port, when the origin names one, stays with the host.
Result<std::string, ContextError> service_host(std::string_view origin)
{
    auto parsed = url::Url::parse(origin);
    if (!parsed)
        return unexpected(ContextError { "failed to parse the service origin `" + std::string(origin)
            + "`: " + std::string(parsed.error().message()) });
    std::string host(parsed->host());
    if (auto port = parsed->port())
        host.append(1, ':').append(std::to_string(*port));
    return host;
}

} // namespace

Result<webview::Context, ContextError> inner(
    webview::EmbeddedFiles files, std::string_view service_origin, std::string_view dev_server_url)
{
    webview::Context context;

    // 1. Identity, the main window, security, switches (no tray icon).
    context.config.identity = manifest::build_identity();
    context.config.windows.push_back(manifest::build_main_window());
    context.config.security = manifest::build_security();
    context.config.app = manifest::build_app_switches();

    // 2. The development server's address, parsed as an absolute URL.
    auto dev_url = url::Url::parse(dev_server_url);
    if (!dev_url)
        return unexpected(ContextError { "failed to parse the development server URL `"
            + std::string(dev_server_url) + "`: " + std::string(dev_url.error().message()) });

    // 3. Page files directory, bundle icons, empty plug-in settings.
    context.config.build = manifest::build_build_config(std::move(dev_url).value());
    context.config.bundle = manifest::build_bundle();
    context.config.plugins = {};

    // 4. The embedded file table becomes the context's source of local files.
    context.assets = std::make_unique<webview::EmbeddedFiles>(files);

    // 5. Package information with its version parsed.
    auto version = webview::SemanticVersion::parse(std::string(manifest::version_text));
    if (!version)
        return unexpected(ContextError { "failed to parse the package version `"
            + std::string(manifest::version_text) + "`: " + version.error().message });
    context.package_info = manifest::build_package_info(std::move(version).value());

    // 6. Permission manifests, capability table, command authority.
    auto manifests = manifest::build_permission_manifests();
    auto host = service_host(service_origin);
    if (!host)
        return unexpected(std::move(host).error());
    auto table = manifest::build_capability_table(TAMSY_DEV_HOST, *host);
    if (!table)
        return unexpected(ContextError { "failed to build the capability table: " + table.error().message });
    context.authority.manifests = std::move(manifests);
    context.authority.allowed_commands = std::move(table).value();
    context.authority.own_commands_checked = true;

    // 7. The remaining members: no application icon, the default window
    // icon in place, the shell's global script API.
    context.app_icon = std::nullopt;
    context.default_window_icon = default_window_icon();
    if (context.config.app.with_global_api)
        context.global_scripts.push_back(webview::GlobalScript::ShellApi);
    return context;
}

} // namespace tamsy_corvel_desktop_lib::run
