// The application builder and the plug-ins it is given.

#include "platform/webview/engine_environment.h"
#include "platform/webview/shell.h"
#include "platform/webview/webview.h"

namespace tamsy::webview {

namespace {

bool valid_plugin_name(std::string_view name)
{
    if (name.empty() || name.front() == '-' || name.back() == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

Plugin::Plugin(std::string name, NavigationHandler on_navigation)
    : m_name(std::move(name))
    , m_on_navigation(std::move(on_navigation))
{
}

Outcome<Plugin> Plugin::build(std::string name, NavigationHandler on_navigation)
{
    if (!valid_plugin_name(name))
        return unexpected("plugin name `" + name + "` must be lower-case letters, digits and inner hyphens");
    return Plugin(std::move(name), std::move(on_navigation));
}

struct Builder::Pending {
    std::vector<Plugin> plugins;
    SetupHook setup;
    CommandHandler handler;
};

Builder::Builder()
    : m_pending(std::make_unique<Pending>())
{
}

Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::plugin(Plugin plugin)
{
    m_pending->plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    m_pending->setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler)
{
    m_pending->handler = std::move(handler);
    return *this;
}

Outcome<Ok> Builder::run(std::unique_ptr<Context> context) &&
{
    if (!context)
        return unexpected(std::string("no application context"));
    detail::prepare_engine_environment();
    // Before GTK starts, or GTK names the program after its executable: the
    // engine keeps the pages' data under this name, whatever the binary is
    // called.
    if (!context->package_info.package_name.empty())
        g_set_prgname(context->package_info.package_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return unexpected(std::string("failed to initialize GTK: cannot open the display"));
    auto pending = std::move(m_pending);
    // The shell lives on this, the UI thread, for the whole run and ends
    // here; handles elsewhere hold only its link.
    detail::Shell shell(std::move(context), std::move(pending->plugins), std::move(pending->setup),
        std::move(pending->handler));
    return shell.run();
}

} // namespace tamsy::webview
