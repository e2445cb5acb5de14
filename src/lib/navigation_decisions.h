#pragma once

// The decisions behind the navigation handler and the three window commands,
// as functions of their inputs. The wiring in navigation_policy.cpp,
// window_commands.cpp and projection_window.cpp only carries them out on
// windows.

#include "platform/base/result.h"
#include "platform/url/url.h"
#include "platform/webview/context/configuration.h"
#include "platform/webview/webview.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

enum class NavigationVerdict : uint8_t {
    Allow,
    // Cancel, and send the same web view to the local sign-in address.
    RedirectToSignIn,
};

// What a navigation does to app_page_active.
enum class PageActiveUpdate : uint8_t {
    Set,
    Clear,
    Keep,
};

struct NavigationDecision {
    NavigationVerdict verdict;
    PageActiveUpdate page_active;
    friend bool operator==(const NavigationDecision&, const NavigationDecision&) = default;
};

using tamsy::webview::LoadStage;

// The first rule that holds decides: the signed-out address, any other
// address of the service origin, the local origin, anything else. The
// signed-out address is refused at its answer, before it shows; the flag
// changes only at a commit, with what the window then shows, since an
// answer may never show.
NavigationDecision decide_navigation(const tamsy::url::Url& target, LoadStage stage);

inline constexpr std::string_view untrusted_handoff_message = "The desktop login handoff URL is not trusted.";

// The hand-off address to navigate to, or the message to reject with (the
// parser's text, or untrusted_handoff_message). Only the service's callback
// path at the service origin is trusted; query, fragment and user info are
// not looked at.
tamsy::Result<tamsy::url::Url, std::string> trusted_handoff_url(std::string_view handoff_url);

// The safe dashboard address of the service origin for an optional return
// address, or the parser's text when the service origin does not parse.
tamsy::Result<tamsy::url::Url, std::string> dashboard_target(const std::optional<std::string>& return_to);

// The origin a projection is opened at when the invoking page is a dashboard
// page of an origin whose pages the access table admits (`admitted` asks
// it, given the origin): the page's address with path "/" and no query or
// fragment. nullopt for any other page, or when the page's address could
// not be read: a foreign page that frames a dashboard must not open a
// frameless window at its own origin.
std::optional<tamsy::url::Url> projection_page_origin(const std::optional<tamsy::url::Url>& current_address,
    const std::function<bool(const tamsy::url::Url&)>& admitted);

// The projection address for a dashboard candidate: on the projection path
// the query is kept without its "mode" pairs and ends in mode=extend;
// otherwise the fallback "/dashboard/projection?mode=extend&desktop=1" of
// the origin of the call.
tamsy::url::Url projection_url_for_candidate(const tamsy::url::Url& candidate, const tamsy::url::Url& origin);

// The projection address for a request from a page whose origin is
// page_origin (see projection_page_origin), or the parser's text when the
// service origin does not parse; that is checked even when a page origin
// exists.
tamsy::Result<tamsy::url::Url, std::string> projection_target(
    std::string_view projection_url, const std::optional<tamsy::url::Url>& page_origin);

// A monitor as the window commands see it: physical pixels in the space
// shared by all monitors, and the physical pixels per logical pixel.
struct MonitorArea {
    int32_t x { 0 };
    int32_t y { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    double scale_factor { 1.0 };
};

struct MonitorPosition {
    int32_t x { 0 };
    int32_t y { 0 };
};

// Index into monitors of the one a new projection window covers: the first
// whose position differs from the current monitor's, else the first; nullopt
// for an empty list. Monitors are told apart by position alone.
std::optional<std::size_t> choose_target_monitor(
    const std::optional<MonitorPosition>& current, std::span<const MonitorArea> monitors);

using tamsy::webview::LogicalPosition;
using tamsy::webview::LogicalSize;

struct ProjectionGeometry {
    // nullopt: the window system places the window.
    std::optional<LogicalPosition> position;
    LogicalSize inner_size;
    friend bool operator==(const ProjectionGeometry&, const ProjectionGeometry&) = default;
};

inline constexpr LogicalSize default_projection_size { 1280, 720 };

// Covers the target monitor, or 1280 x 720 unplaced without one.
ProjectionGeometry projection_geometry(const std::optional<MonitorArea>& target);

} // namespace tamsy_corvel_desktop_lib
