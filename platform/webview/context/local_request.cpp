#include "platform/webview/context/local_request.h"

#include <array>
#include <optional>

namespace tamsy::webview {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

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
    for (const auto& entry : table) {
        if (ends_with(path, entry.extension))
            return entry.type;
    }
    return "application/octet-stream";
}

} // namespace

std::string percent_decode_utf8(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }

    // UTF-8 decode in the manner of the Encoding standard: each maximal
    // invalid subsequence becomes one U+FFFD; valid sequences pass through.
    std::string out;
    out.reserve(bytes.size());
    size_t needed = 0, seen = 0, start = 0;
    uint8_t lower = 0x80, upper = 0xBF;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<uint8_t>(bytes[i]);
        if (needed == 0) {
            start = i;
            if (byte <= 0x7F) {
                out.push_back(static_cast<char>(byte));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                lower = byte == 0xE0 ? 0xA0 : 0x80;
                upper = byte == 0xED ? 0x9F : 0xBF;
                needed = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
            } else {
                out += replacement_character;
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += replacement_character;
            --i; // the byte starts afresh
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        if (++seen == needed) {
            out.append(bytes, start, i + 1 - start);
            needed = seen = 0;
        }
    }
    if (needed != 0)
        out += replacement_character;
    return out;
}

std::string_view content_type_for(std::string_view path, std::span<const uint8_t> bytes)
{
    if (!ends_with(path, ".svg")) {
        if (auto type = sniffed_type(bytes))
            return *type;
    }
    return type_by_extension(path);
}

LocalResponse resolve_local_request(const EmbeddedFiles& files, std::string_view request)
{
    std::string_view path = request_path(request);
    if (ends_with(path, "/"))
        path.remove_suffix(1);
    std::string decoded = percent_decode_utf8(path);
    if (!decoded.empty() && decoded.front() == '/')
        decoded.erase(0, 1);
    if (decoded.empty())
        decoded = "index.html";
    std::string key = "/" + decoded;

    // An unknown local path is answered with the sign-in page.
    const std::array<std::string, 4> candidates { key, key + ".html", key + "/index.html", "/index.html" };
    for (const auto& candidate : candidates) {
        if (auto bytes = files.get(candidate)) {
            LocalResponse response;
            response.content_type = content_type_for(candidate, *bytes);
            response.body = std::move(*bytes);
            return response;
        }
    }

    std::string message = "asset not found: " + key;
    LocalResponse response;
    response.status = 500;
    response.body.assign(message.begin(), message.end());
    response.content_type = "text/plain";
    return response;
}

} // namespace tamsy::webview
