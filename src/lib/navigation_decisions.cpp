#include "src/lib/navigation_decisions.h"

#include "src/lib/url_model.h"

namespace tamsy_corvel_desktop_lib {

using tamsy::url::Url;

namespace {

constexpr std::string_view callback_path = "/desktop/auth/callback";
constexpr std::string_view projection_path = "/dashboard/projection";

tamsy::Result<Url, std::string> parse_absolute(std::string_view text)
{
    auto parsed = Url::parse(text);
    if (!parsed)
        return tamsy::unexpected(std::string(parsed.error().message()));
    return std::move(parsed).value();
}

} // namespace

NavigationDecision decide_navigation(const Url& target, LoadStage stage)
{
    const bool shows = stage == LoadStage::Commit;
    // The signed-out address is itself an address of the service origin, so
    // it has to be tested first. Refused at its answer it never shows, and
    // the flag stays with the page still showing until the sign-in page
    // commits; should it show all the same (an error page, history), it is
    // no service page to watch.
    if (is_desktop_logged_out_url(target))
        return { NavigationVerdict::RedirectToSignIn, shows ? PageActiveUpdate::Clear : PageActiveUpdate::Keep };
    if (!shows)
        return { NavigationVerdict::Allow, PageActiveUpdate::Keep };
    if (is_app_url(target))
        return { NavigationVerdict::Allow, PageActiveUpdate::Set };
    if (is_desktop_shell_url(target))
        return { NavigationVerdict::Allow, PageActiveUpdate::Clear };
    return { NavigationVerdict::Allow, PageActiveUpdate::Keep };
}

tamsy::Result<Url, std::string> trusted_handoff_url(std::string_view handoff_url)
{
    auto handoff = parse_absolute(handoff_url);
    if (!handoff)
        return handoff;
    auto callback = parse_absolute(app_base_url() + std::string(callback_path));
    if (!callback)
        return callback;
    // Compared on the parsed records: case of scheme and host, a written-out
    // default port and resolved dot segments do not matter; any other
    // difference in the path does.
    if (!same_origin(*handoff, *callback) || handoff->path() != callback->path())
        return tamsy::unexpected(std::string(untrusted_handoff_message));
    return handoff;
}

tamsy::Result<Url, std::string> dashboard_target(const std::optional<std::string>& return_to)
{
    auto origin = parse_absolute(app_base_url());
    if (!origin)
        return origin;
    return dashboard_url_for_origin(return_to, *origin);
}

std::optional<Url> projection_page_origin(const std::optional<Url>& current_address,
    const std::function<bool(const Url&)>& admitted)
{
    if (!current_address || !is_dashboard_path(current_address->path()))
        return std::nullopt;
    // A dashboard of the development origin projects at the development
    // origin; one of an origin the access table does not admit does not
    // count.
    Url origin = *current_address;
    origin.set_path("/");
    origin.set_query(std::nullopt);
    origin.set_fragment(std::nullopt);
    if (!admitted(origin))
        return std::nullopt;
    return origin;
}

Url projection_url_for_candidate(const Url& candidate, const Url& origin)
{
    if (candidate.path() != projection_path) {
        Url fallback = origin;
        fallback.set_path(projection_path);
        fallback.set_query("mode=extend&desktop=1");
        fallback.set_fragment(std::nullopt);
        return fallback;
    }
    std::string query;
    for (const auto& [name, value] : tamsy::url::parse_form_urlencoded(candidate.query().value_or("")))
        if (name != "mode")
            tamsy::url::append_form_urlencoded(query, name, value);
    tamsy::url::append_form_urlencoded(query, "mode", "extend");
    Url projection = candidate;
    projection.set_query(query);
    return projection;
}

tamsy::Result<Url, std::string> projection_target(
    std::string_view projection_url, const std::optional<Url>& page_origin)
{
    auto service_origin = parse_absolute(app_base_url());
    if (!service_origin)
        return service_origin;
    const Url& origin = page_origin ? *page_origin : *service_origin;
    Url candidate = dashboard_url_for_origin(projection_url, origin);
    return projection_url_for_candidate(candidate, origin);
}

std::optional<std::size_t> choose_target_monitor(
    const std::optional<MonitorPosition>& current, std::span<const MonitorArea> monitors)
{
    if (monitors.empty())
        return std::nullopt;
    if (current) {
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].x != current->x || monitors[i].y != current->y)
                return i;
        }
    }
    return 0;
}

ProjectionGeometry projection_geometry(const std::optional<MonitorArea>& target)
{
    if (!target)
        return { std::nullopt, default_projection_size };
    const double scale = target->scale_factor;
    return {
        LogicalPosition { static_cast<double>(target->x) / scale, static_cast<double>(target->y) / scale },
        LogicalSize { static_cast<double>(target->width) / scale, static_cast<double>(target->height) / scale },
    };
}

} // namespace tamsy_corvel_desktop_lib
