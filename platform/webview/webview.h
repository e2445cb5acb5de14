#pragma once

// The webview application shell: an application builder with plug-ins, a
// setup hook and a command handler; windows and web views found by label;
// the command bridge with its access check; the navigation hook; monitors.
//
// Handles (AppHandle, Window, WebView) are small values: a label and a link
// to the running shell that holds nothing of GTK's or WebKit's. They may be
// copied, kept and dropped anywhere, on any thread; an operation called off
// the UI thread is carried over to it and waited for. An operation on a
// window that no longer exists, or after the application has ended, fails
// with a text.

#include "platform/base/result.h"
#include "platform/url/url.h"
#include "platform/webview/context/configuration.h" // LogicalSize, LogicalPosition

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::webview {

struct Context;

namespace detail {
class ShellLink;
}

// Failures of the shell are readable texts that callers pass on unchanged.
using Error = std::string;

template<typename T>
using Outcome = Result<T, Error>;

struct PhysicalPosition {
    int32_t x { 0 };
    int32_t y { 0 };
};

struct PhysicalSize {
    uint32_t width { 0 };
    uint32_t height { 0 };
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor { 1 };
};

enum class Decorations : uint8_t { Shown, None };
enum class Focus : uint8_t { Take, Leave };
enum class Resizable : uint8_t { Yes, No };

// A window with one web view showing an external (non-local) address.
struct WindowSettings {
    std::string label;
    url::Url url;
    std::string title;
    Decorations decorations { Decorations::Shown };
    std::optional<LogicalPosition> position; // absent: the window system places it
    LogicalSize inner_size { 800, 600 };
    Focus focus { Focus::Take };
    Resizable resizable { Resizable::Yes };
};

class Window;

class WebView {
public:
    const std::string& label() const { return m_label; }

    // The address the web view shows (or is loading).
    Outcome<url::Url> url() const;
    // Starts a navigation; the navigation hook sees it like any other.
    Outcome<Ok> navigate(const url::Url&) const;
    // The window that holds this web view.
    Window window() const;

    WebView(std::shared_ptr<detail::ShellLink> link, std::string label);

private:
    std::shared_ptr<detail::ShellLink> m_link;
    std::string m_label;
};

class Window {
public:
    const std::string& label() const { return m_label; }

    // Its web view, when it holds exactly one.
    std::optional<WebView> webview() const;
    // The current address of its web view, and navigation of it.
    Outcome<url::Url> url() const;
    Outcome<Ok> navigate(const url::Url&) const;

    // Whether the access table lets a remote page at `address`, shown in
    // this window, invoke `command`. False for the local origin.
    Outcome<bool> admits_remote_page(std::string_view command, const url::Url& address) const;

    Outcome<Ok> set_title(std::string_view title) const;
    Outcome<Ok> show() const;
    Outcome<Ok> set_focus() const;

    // The monitor the window stands on (none when the display reports none),
    // and every monitor of the window's display, primary first.
    Outcome<std::optional<Monitor>> current_monitor() const;
    Outcome<std::vector<Monitor>> available_monitors() const;

    Window(std::shared_ptr<detail::ShellLink> link, std::string label);

private:
    std::shared_ptr<detail::ShellLink> m_link;
    std::string m_label;
};

// The running application.
class AppHandle {
public:
    std::optional<Window> get_window(std::string_view label) const;
    std::optional<WebView> get_webview(std::string_view label) const;

    // Creates a window with its web view (labelled like the window) and starts
    // loading settings.url. Fails when the label is taken.
    Outcome<Window> create_window(const WindowSettings& settings) const;

    Outcome<std::vector<Monitor>> available_monitors() const;

    explicit AppHandle(std::shared_ptr<detail::ShellLink> link);

private:
    std::shared_ptr<detail::ShellLink> m_link;
};

// Settles one page promise exactly once, from any thread. Dropping an
// unsettled responder rejects the promise so that no page waits forever.
// Once the application has ended, settling does nothing.
class Responder {
public:
    // Resolves with the JSON value given as text.
    void resolve_json(std::string json);
    // Rejects with the JSON value given as text (an error object).
    void reject_json(std::string json);
    // Rejects with a plain text.
    void reject_text(std::string_view text);

    struct State;
    explicit Responder(std::shared_ptr<State> state);
    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

private:
    std::shared_ptr<State> m_state;
};

// One call of core.invoke that passed the access check.
struct Invocation {
    std::string command;
    nlohmann::json args; // always an object
    AppHandle app;
    Window window;       // the invoking window
    WebView webview;     // the invoking web view
    Responder responder;
};

// Takes an invocation and returns true (it answers through the responder,
// now or later), or returns false without touching it: the shell then
// rejects the call with "Command <name> not found".
using CommandHandler = std::function<bool(Invocation&)>;

// The two moments at which the navigation hook hears of a load of a web
// view's main frame.
enum class LoadStage : uint8_t {
    // Its answer has come and nothing of it shows yet; false cancels it. An
    // answer may still never show (204, a refused download, a load that a
    // later one replaces).
    Answer,
    // It now shows: every load that commits, those that brought no answer
    // (pages restored from history, the engine's error pages) included. Too
    // late to cancel: false only says the hook has sent the view elsewhere.
    Commit,
};

// Hears of each load of a web view's main frame at its answer and at its
// commit (a new-window request loads in the same view like any other).
// Sub-frames' navigations never reach it. Runs on the UI thread.
using NavigationHandler = std::function<bool(const WebView&, const url::Url&, LoadStage)>;

// Runs once on the UI thread after the configured windows exist.
using SetupHook = std::function<Outcome<Ok>(AppHandle&)>;

class Plugin {
public:
    // Fails when the name is not a plug-in name (lower-case letters, digits
    // and inner hyphens).
    static Outcome<Plugin> build(std::string name, NavigationHandler on_navigation);

    const std::string& name() const { return m_name; }
    const NavigationHandler& on_navigation() const { return m_on_navigation; }

private:
    Plugin(std::string name, NavigationHandler on_navigation);
    std::string m_name;
    NavigationHandler m_on_navigation;
};

class Builder {
public:
    Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

    Builder& plugin(Plugin plugin);
    Builder& setup(SetupHook hook);
    // Replaces the default handler, which knows no command.
    Builder& invoke_handler(CommandHandler handler);

    // Creates the application from the context and runs its event loop until
    // the last window closes. Fails when the application cannot be built.
    Outcome<Ok> run(std::unique_ptr<Context> context) &&;

private:
    struct Pending;
    std::unique_ptr<Pending> m_pending;
};

} // namespace tamsy::webview
