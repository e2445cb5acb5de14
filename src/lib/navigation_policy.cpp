#include "src/lib/navigation_policy.h"

#include "src/lib/navigation_decisions.h"
#include "src/lib/url_model.h"

namespace tamsy_corvel_desktop_lib {

namespace {

bool on_navigation(std::atomic<bool>& app_page_active, const tamsy::webview::WebView& webview,
    const tamsy::url::Url& target, tamsy::webview::LoadStage stage)
{
    auto decision = decide_navigation(target, stage);
    switch (decision.page_active) {
    case PageActiveUpdate::Set:
        app_page_active.store(true, std::memory_order_release);
        break;
    case PageActiveUpdate::Clear:
        app_page_active.store(false, std::memory_order_release);
        break;
    case PageActiveUpdate::Keep:
        break;
    }
    if (decision.verdict == NavigationVerdict::Allow)
        return true;

    // The web view that asked for the signed-out page, whichever window it
    // is in, goes to the sign-in page instead. That navigation comes back
    // through this handler as a local address, which clears the flag when it
    // shows. Failures leave the view, and the flag, where they were; there is
    // no one to report them to.
    if (auto sign_in = desktop_login_shell_url())
        (void)webview.navigate(*sign_in);
    return false;
}

} // namespace

tamsy::webview::NavigationHandler navigation_handler(std::shared_ptr<std::atomic<bool>> app_page_active)
{
    return [app_page_active = std::move(app_page_active)](const tamsy::webview::WebView& webview,
               const tamsy::url::Url& target, tamsy::webview::LoadStage stage) {
        return on_navigation(*app_page_active, webview, target, stage);
    };
}

} // namespace tamsy_corvel_desktop_lib
