/*
 * Checks plugin names: build returns an error for a name that is empty, starts or ends with a
 * hyphen, or holds anything but a–z, 0–9 and hyphens, so "my-plugin" passes while "My" and "-x"
 * fail.
 */
#include "platform/webview/webview.h"

namespace tamsy::webview {

namespace {

bool valid_plugin_name(std::string_view name)
{
    if (name.empty() || name.front() == '-' || name.back() == '-')
        return false;
    for (char c : name) {
        // Only ASCII lower case counts; "a--b" passes, as inner hyphens may repeat.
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

} // namespace tamsy::webview
