/*
 * Answers requests for the local scheme with the embedded files. register_local_scheme hands the
 * engine on_local_request once per process, with a heap-held link that each later call replaces.
 * Each request runs through that link on the shell, or gets a 503 once the link refuses it.
 * finish_scheme_request turns the answer into the engine's response.
 */
#include "platform/webview/local_scheme.h"

#include "platform/base/webkit_ptr.h"
#include "platform/webview/shell.h"

#include <libsoup/soup.h>

#include <string>
#include <vector>

namespace tamsy::webview {

void finish_scheme_request(WebKitURISchemeRequest* request, LocalResponse answer, const HeaderList& extra_headers)
{
    // The body moves to the heap so the GBytes can point at it without a copy; the free function
    // deletes the vector once the last reference to the bytes, held also by the stream, goes.
    auto* body = new std::vector<uint8_t>(std::move(answer.body));
    auto bytes = glib::adopt(g_bytes_new_with_free_func(body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, body));
    auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    // The length comes from the bytes, so a 1024-byte body is announced as 1024.
    auto response = glib::adopt(webkit_uri_scheme_response_new(stream.get(), gint64(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    // The response takes the header list over.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Content-Type goes in first and the extras are appended after it, so an extra Content-Type
    // would add a second value, not replace it.
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : extra_headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace tamsy::webview

namespace tamsy::webview::detail {

namespace {

LocalResponse plain_text(uint16_t status, std::string_view text)
{
    LocalResponse answer;
    answer.status = status;
    answer.content_type = "text/plain";
    answer.body.assign(text.begin(), text.end());
    return answer;
}

LocalResponse answer_for(Shell& shell, const char* uri)
{
    const auto& context = shell.context();
    // Without embedded files every request gets a 500.
    if (!context.assets)
        return plain_text(500, "no embedded files");
    // A null URI is resolved as an empty one.
    return resolve_local_request(*context.assets, uri ? uri : "");
}

// UI thread: the engine asks here.
void on_local_request(WebKitURISchemeRequest* request, gpointer data)
{
    // The user data is the shared_ptr held by register_local_scheme, read anew at each request, so
    // it reaches the latest shell's link.
    auto& link = *static_cast<std::shared_ptr<ShellLink>*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The lambda runs only while the link is open; an empty result means it never reached the
    // shell.
    bool answered = link->call([&](Shell& shell) {
        finish_scheme_request(request, answer_for(shell, uri), shell.context().config.security.headers);
        return true;
    }).has_value();
    // The request is still finished, here with no extra headers.
    if (!answered)
        finish_scheme_request(request, plain_text(503, "the application has ended"), {});
}

} // namespace

void register_local_scheme(WebKitWebContext* context, std::shared_ptr<ShellLink> link)
{
    // The engine takes a scheme once per process; a later shell in the same
    // process (tests run several) only takes the handler's link over.
    static auto* current = new std::shared_ptr<ShellLink>();
    // The static starts empty, so only the first call in the process registers the scheme.
    bool first = !*current;
    *current = std::move(link);
    if (!first)
        return;
    // The link holder is never freed: no destroy function is given, and it must outlive every
    // request.
    webkit_web_context_register_uri_scheme(context, std::string(local_scheme).c_str(), &on_local_request, current,
        nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(local_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(local_scheme).c_str());
}

} // namespace tamsy::webview::detail
