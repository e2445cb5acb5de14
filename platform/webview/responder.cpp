// Settling a page's promise from any thread: the answer goes to the UI
// thread, where the shell holds the reply.

#include "platform/webview/shell.h"
#include "platform/webview/shell_link.h"
#include "platform/webview/webview.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tamsy::webview {

// What a Responder holds: the key of a reply that waits on the UI thread,
// and the way there. Nothing of WebKit's: the reply itself never leaves the
// shell, which releases it on the UI thread, sent or not.
struct Responder::State {
    std::atomic<bool> settled { false };
    uint64_t key { 0 };
    std::shared_ptr<detail::ShellLink> link;
};

namespace detail {

Responder responder_for_reply(uint64_t reply_key, std::shared_ptr<ShellLink> link)
{
    auto state = std::make_shared<Responder::State>();
    state->key = reply_key;
    state->link = std::move(link);
    return Responder(std::move(state));
}

} // namespace detail

namespace {

void settle(Responder::State* state, bridge::ReplyKind kind, std::string body)
{
    if (!state || state->settled.exchange(true))
        return;
    // After the application has ended there is no page to answer; the shell
    // has let the reply go.
    (void)state->link->post([key = state->key, kind, body = std::move(body)](detail::Shell& shell) {
        shell.settle_reply(key, kind, body);
    });
}

} // namespace

Responder::Responder(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;

Responder::~Responder()
{
    if (m_state && !m_state->settled.load())
        reject_text("the command ended without an answer");
}

void Responder::resolve_json(std::string json) { settle(m_state.get(), bridge::ReplyKind::Resolve, std::move(json)); }

void Responder::reject_json(std::string json) { settle(m_state.get(), bridge::ReplyKind::RejectJson, std::move(json)); }

void Responder::reject_text(std::string_view text) { settle(m_state.get(), bridge::ReplyKind::RejectText, std::string(text)); }

} // namespace tamsy::webview
