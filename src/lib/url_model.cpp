#include "src/lib/url_model.h"

#include "platform/webview/context/local_origin.h"
#include "src/lib/service_origin.h"

#include <algorithm>
#include <array>

namespace tamsy_corvel_desktop_lib {

using tamsy::url::ParseError;
using tamsy::url::Url;
using tamsy::webview::local_origin;

namespace {

constexpr std::string_view logged_out_path = "/desktop/auth/logged-out";
constexpr std::string_view dashboard_path = "/dashboard";
constexpr std::string_view dashboard_prefix = "/dashboard/";

// The characters with the Unicode White_Space property, in UTF-8.
constexpr std::array<std::string_view, 25> white_space = {
    "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000",
};

std::string_view trim_white_space(std::string_view text)
{
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (std::string_view space : white_space) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

std::string local_address(std::string_view query)
{
    return std::string(local_origin) + "?" + std::string(query);
}

} // namespace

std::string app_base_url_from(std::string_view raw_origin)
{
    std::string_view text = trim_white_space(raw_origin);
    while (text.ends_with('/'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string app_base_url()
{
    return app_base_url_from(compiled_service_origin());
}

bool same_origin(const Url& a, const Url& b)
{
    if (a.scheme() != b.scheme())
        return false;
    if (a.has_host() != b.has_host() || (a.has_host() && a.host() != b.host()))
        return false;
    // The parser drops a special scheme's default port, so ports compare as
    // stored: "https://h:443" has the same (absent) port as "https://h".
    return a.port() == b.port();
}

bool is_dashboard_path(std::string_view path)
{
    return path == dashboard_path || path.starts_with(dashboard_prefix);
}

bool is_app_url(const Url& address)
{
    auto service = Url::parse(app_base_url());
    return service && same_origin(address, *service);
}

bool is_dashboard_url(const Url& address)
{
    auto service = Url::parse(app_base_url());
    return service && same_origin(address, *service) && is_dashboard_path(address.path());
}

bool is_desktop_logged_out_url(const Url& address)
{
    auto logged_out = Url::parse(app_base_url() + std::string(logged_out_path));
    return logged_out && same_origin(address, *logged_out) && address.path() == logged_out->path();
}

// The offline and sign-in addresses share the local origin: one comparison
// answers for both.
bool is_desktop_shell_url(const Url& address)
{
    auto local = Url::parse(local_origin);
    return local && same_origin(address, *local);
}

tamsy::Result<Url, ParseError> desktop_login_shell_url()
{
    return Url::parse(local_address("desktop_logged_out=1"));
}

tamsy::Result<Url, ParseError> desktop_offline_shell_url(std::optional<std::string_view> return_to)
{
    auto address = Url::parse(local_address("offline=1"));
    if (!address || !return_to)
        return address;
    std::string query = "offline=1";
    tamsy::url::append_form_urlencoded(query, "return_to", *return_to);
    address->set_query(query);
    return address;
}

Url default_dashboard_url_for_origin(const Url& origin)
{
    Url dashboard = origin;
    dashboard.set_path(dashboard_path);
    dashboard.set_query("desktop=1");
    dashboard.set_fragment(std::nullopt);
    return dashboard;
}

Url dashboard_url_for_origin(std::optional<std::string_view> requested, const Url& origin)
{
    // Nothing, or only white space, asks for the default.
    if (!requested)
        return default_dashboard_url_for_origin(origin);
    std::string_view text = trim_white_space(*requested);
    if (text.empty())
        return default_dashboard_url_for_origin(origin);
    // A path is read against the origin ("//" brings its own host);
    // anything else must be absolute.
    auto candidate = text.starts_with('/') ? Url::parse(text, &origin) : Url::parse(text);
    if (!candidate)
        return default_dashboard_url_for_origin(origin);
    // Only dashboard addresses of the same origin pass.
    if (!same_origin(*candidate, origin) || !is_dashboard_path(candidate->path()))
        return default_dashboard_url_for_origin(origin);
    // A desktop=1 pair already there keeps the address as it is.
    std::string_view query = candidate->query().value_or("");
    auto pairs = tamsy::url::parse_form_urlencoded(query);
    if (std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "desktop" && pair.second == "1"; }))
        return std::move(candidate).value();
    // Otherwise desktop=1 joins the query, before the fragment.
    std::string extended(query);
    extended += extended.empty() ? "desktop=1" : "&desktop=1";
    candidate->set_query(extended);
    return std::move(candidate).value();
}

} // namespace tamsy_corvel_desktop_lib
