/*
 * Answers requests at the local origin from the embedded file table. A request is first screened
 * for a foreign origin, then reduced to its path, percent-decoded and looked up under up to four
 * keys. The first hit is returned with a content type found from its leading bytes or, failing
 * that, its extension. Every function here is a pure function of its arguments.
 */
#include "platform/webview/context/local_request.h"

#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"
#include "platform/webview/context/local_origin.h"

#include <array>
#include <optional>

namespace tamsy::webview {

namespace {

// The path part of a requested address: everything after the authority, up
// to the first '?' or '#'.
std::string_view request_path(std::string_view request)
{
    if (auto scheme_end = request.find("://"); scheme_end != std::string_view::npos) {
        auto path_start = request.find_first_of("/?#", scheme_end + 3);
        request = path_start == std::string_view::npos ? std::string_view {} : request.substr(path_start);
    }
    return request.substr(0, request.find_first_of("?#"));
}

// Only the local origin itself is served. Another host, or a port, under the
// local scheme would be an origin of its own, with its own storage, showing
// the sign-in page.
bool names_another_origin(std::string_view request)
{
    // A bare path has no origin to compare and is served as local; an address that does not parse
    // is refused along with foreign hosts and ports.
    if (request.find("://") == std::string_view::npos)
        return false;
    auto address = url::Url::parse(request);
    return !address || address->host() != local_host || address->port().has_value();
}

LocalResponse plain_text(uint16_t status, std::string_view text)
{
    LocalResponse response;
    response.status = status;
    response.body.assign(text.begin(), text.end());
    response.content_type = "text/plain";
    return response;
}

// Matches only the leading bytes listed below, checked in order; input too short for a signature
// never matches it.
std::optional<std::string_view> sniffed_type(std::span<const uint8_t> bytes)
{
    auto starts_with = [&](std::string_view magic, size_t offset = 0) {
        if (bytes.size() < offset + magic.size())
            return false;
        for (size_t i = 0; i < magic.size(); ++i) {
            if (bytes[offset + i] != static_cast<uint8_t>(magic[i]))
                return false;
        }
        return true;
    };
    if (starts_with("\x89PNG\r\n\x1A\n"))
        return "image/png";
    if (starts_with("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (starts_with("GIF87a") || starts_with("GIF89a"))
        return "image/gif";
    if (starts_with("RIFF") && starts_with("WEBP", 8))
        return "image/webp";
    if (starts_with(std::string_view("\0\0\1\0", 4)))
        return "image/vnd.microsoft.icon";
    if (starts_with("wOFF"))
        return "font/woff";
    if (starts_with("wOF2"))
        return "font/woff2";
    if (starts_with("%PDF-"))
        return "application/pdf";
    if (starts_with(std::string_view("\0asm", 4)))
        return "application/wasm";
    return std::nullopt;
}

std::string_view type_by_extension(std::string_view path)
{
    struct Entry {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr std::array<Entry, 17> table { {
        { ".html", "text/html" },
        { ".htm", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".svg", "image/svg+xml" },
        { ".json", "application/json" },
        { ".map", "application/json" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" },
        { ".webp", "image/webp" },
        { ".ico", "image/vnd.microsoft.icon" },
        { ".woff2", "font/woff2" },
        { ".txt", "text/plain" },
        { ".wasm", "application/wasm" },
    } };
    // The first extension in table order that ends the path wins; the comparison is
    // case-sensitive, so "LOGO.PNG" falls to application/octet-stream unless its bytes were
    // recognised.
    for (const auto& entry : table) {
        if (path.ends_with(entry.extension))
            return entry.type;
    }
    return "application/octet-stream";
}

} // namespace

std::string percent_decode_utf8(std::string_view text)
{
    return url::detail::percent_decode_utf8(text);
}

std::string_view content_type_for(std::string_view path, std::span<const uint8_t> bytes)
{
    // An SVG file is always typed by its extension; every other path tries the byte signatures
    // first, so PNG bytes stored as "x.bin" are still sent as image/png.
    if (!path.ends_with(".svg")) {
        if (auto type = sniffed_type(bytes))
            return *type;
    }
    return type_by_extension(path);
}

LocalResponse resolve_local_request(const EmbeddedFiles& files, std::string_view request)
{
    if (names_another_origin(request))
        return plain_text(404, "not found");
    std::string_view path = request_path(request);
    if (path.ends_with("/"))
        path.remove_suffix(1);
    std::string decoded = percent_decode_utf8(path);
    if (!decoded.empty() && decoded.front() == '/')
        decoded.erase(0, 1);
    if (decoded.empty())
        decoded = "index.html";
    std::string key = "/" + decoded;

    // An unknown local path is answered with the sign-in page.
    const std::array<std::string, 4> candidates { key, key + ".html", key + "/index.html", "/index.html" };
    // Tried in order, first hit wins: for "/docs" that is "/docs", "/docs.html",
    // "/docs/index.html", then "/index.html". A hit keeps the default status 200.
    for (const auto& candidate : candidates) {
        if (auto bytes = files.get(candidate)) {
            LocalResponse response;
            response.content_type = content_type_for(candidate, *bytes);
            response.body = std::move(*bytes);
            return response;
        }
    }

    // Reached only when not even "/index.html" is in the table.
    return plain_text(500, "asset not found: " + key);
}

} // namespace tamsy::webview
