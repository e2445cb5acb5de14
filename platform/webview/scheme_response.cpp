/*
 * Finishes a custom-scheme request with a LocalResponse: the body becomes a GBytes owning the
 * moved vector, read through a memory stream. The response carries the status and the type, both
 * as its content type and as a header, then the extra headers.
 */
#include "platform/webview/scheme_response.h"

#include "platform/base/webkit_ptr.h"

#include <libsoup/soup.h>

namespace tamsy::webview {

void finish_scheme_request(WebKitURISchemeRequest* request, LocalResponse answer, const HeaderList& extra_headers)
{
    // The vector is freed by the GBytes free function, not here.
    auto* body = new std::vector<uint8_t>(std::move(answer.body));
    auto bytes = glib::adopt(g_bytes_new_with_free_func(body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, body));
    auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = glib::adopt(webkit_uri_scheme_response_new(stream.get(), gint64(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    // The response takes the header list over.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appended, so an extra Content-Type gives the header twice.
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : extra_headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace tamsy::webview
