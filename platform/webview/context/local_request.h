#pragma once

// Answering a request at the local origin from the embedded files. Pure: it
// only reads the table; the shell's scheme handler turns the answer into a
// response.

#include "platform/webview/context/embedded_files.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::webview {

struct LocalResponse {
    uint16_t status { 200 };
    std::vector<uint8_t> body;
    // Also to be sent as a Content-Type header: page scripts read only that.
    std::string content_type;
};

// `request` is the whole requested address ("tamsy://localhost/a?b#c") or
// just its path part. Query and fragment are ignored, one trailing '/' is
// dropped, the rest is percent-decoded as UTF-8; an unknown path falls back
// to "<path>.html", "<path>/index.html" and finally "/index.html". When even
// that is missing the answer is 500 with a plain-text body naming the path.
// A whole address of another host, or with a port, is answered 404 with a
// short plain text.
// No content-security-policy header is produced: none is configured.
LocalResponse resolve_local_request(const EmbeddedFiles& files, std::string_view request);

// Percent-decodes `text` and decodes the bytes as UTF-8, each invalid
// sequence becoming U+FFFD.
std::string percent_decode_utf8(std::string_view text);

// "image/png" for bytes with a known signature; otherwise by the path's
// extension.
std::string_view content_type_for(std::string_view path, std::span<const uint8_t> bytes);

} // namespace tamsy::webview
