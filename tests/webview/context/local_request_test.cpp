#include "platform/webview/context/local_request.h"
#include "tests/webview/context/embedded_table_helpers.h"
#include "tests/webview/context/fixture_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tamsy::webview::EmbeddedFiles;
using tamsy::webview::resolve_local_request;
using tamsy_test::fixture;
using tamsy_test::fixture_bytes;
using tamsy_test::HandTable;

struct ServeCase {
    const char* name;
    std::string_view request;
    std::string_view served_file;
    std::string_view content_type;
};

class LocalServing : public testing::TestWithParam<ServeCase> { };

TEST_P(LocalServing, AnswersFromTheTable)
{
    const auto& c = GetParam();
    auto response = resolve_local_request(fixture(), c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.content_type);
    // The body is compared with the file on disk, so the test covers decompression too.
    EXPECT_EQ(response.body, fixture_bytes(c.served_file));
}

// Hex escapes decode in either case. "%2F" decodes to '/' only after the trailing slash is
// trimmed, so it is not cut. "/assets" has no index file, so it falls back to the page.
constexpr std::array serve_cases {
    ServeCase { "root", "tamsy://localhost/", "/index.html", "text/html" },
    ServeCase { "root_without_slash", "tamsy://localhost", "/index.html", "text/html" },
    ServeCase { "root_path_only", "/", "/index.html", "text/html" },
    ServeCase { "signed_out_query", "tamsy://localhost/?desktop_logged_out=1", "/index.html", "text/html" },
    ServeCase { "offline_query_with_return",
        "tamsy://localhost/?offline=1&return_to=https%3A%2F%2Ftamsycorvel.com%2Fdashboard%3Fdesktop%3D1",
        "/index.html", "text/html" },
    ServeCase { "query_without_slash", "tamsy://localhost?offline=1", "/index.html", "text/html" },
    ServeCase { "fragment", "tamsy://localhost/#top", "/index.html", "text/html" },
    ServeCase { "index_by_name", "tamsy://localhost/index.html", "/index.html", "text/html" },
    ServeCase { "script", "tamsy://localhost/assets/index-Fx7Kq2aB.js", "/assets/index-Fx7Kq2aB.js",
        "text/javascript" },
    ServeCase { "stylesheet", "tamsy://localhost/assets/index-Qm3Zt9cD.css", "/assets/index-Qm3Zt9cD.css",
        "text/css" },
    ServeCase { "brand_mark", "tamsy://localhost/brand-mark.svg", "/brand-mark.svg", "image/svg+xml" },
    ServeCase { "brand_mark_trailing_slash", "tamsy://localhost/brand-mark.svg/", "/brand-mark.svg",
        "image/svg+xml" },
    ServeCase { "brand_mark_encoded_hyphen", "tamsy://localhost/brand%2Dmark.svg", "/brand-mark.svg",
        "image/svg+xml" },
    ServeCase { "brand_mark_encoded_lower_hex", "tamsy://localhost/brand%2dmark.svg", "/brand-mark.svg",
        "image/svg+xml" },
    ServeCase { "brand_mark_with_query", "tamsy://localhost/brand-mark.svg?v=2#x", "/brand-mark.svg",
        "image/svg+xml" },
    ServeCase { "picture_by_signature", "tamsy://localhost/desktop-preview.png", "/desktop-preview.png",
        "image/png" },
    ServeCase { "unknown_path", "tamsy://localhost/dashboard", "/index.html", "text/html" },
    ServeCase { "unknown_nested_path", "tamsy://localhost/dashboard/projection?mode=extend", "/index.html",
        "text/html" },
    ServeCase { "directory_without_index", "tamsy://localhost/assets", "/index.html", "text/html" },
    ServeCase { "html_fallback", "tamsy://localhost/about", "/about.html", "text/html" },
    ServeCase { "index_fallback", "tamsy://localhost/guide", "/guide/index.html", "text/html" },
    ServeCase { "index_fallback_trailing_slash", "tamsy://localhost/guide/", "/guide/index.html", "text/html" },
    ServeCase { "two_trailing_slashes_keep_one", "tamsy://localhost/brand-mark.svg//", "/index.html",
        "text/html" },
    ServeCase { "encoded_slash_is_not_cut", "tamsy://localhost/brand-mark.svg%2F", "/index.html", "text/html" },
};

INSTANTIATE_TEST_SUITE_P(Table, LocalServing, testing::ValuesIn(serve_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalServing, ServesTheSizesOfTheFiles)
{
    // The bodies must have the exact on-disk sizes, with nothing cut off or padded.
    EXPECT_EQ(resolve_local_request(fixture(), "tamsy://localhost/assets/index-Fx7Kq2aB.js").body.size(),
        std::filesystem::file_size(std::filesystem::path(TAMSY_CONTEXT_FIXTURE_DIR) / "assets/index-Fx7Kq2aB.js"));
    EXPECT_EQ(resolve_local_request(fixture(), "tamsy://localhost/brand-mark.svg").body.size(),
        std::filesystem::file_size(std::filesystem::path(TAMSY_CONTEXT_FIXTURE_DIR) / "brand-mark.svg"));
}

// Copies the fixture entries, leaves out the path leave_out, and stores spoilt in place of the
// bytes for spoil. Every fixture path starts with "/", so an empty string picks no file.
HandTable table_from_fixture(std::string_view leave_out, std::string_view spoil, std::vector<uint8_t> spoilt)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (const auto& file : fixture()) {
        if (file.path == leave_out)
            continue;
        // The other files keep their compressed bytes, so they serve as they would from the
        // fixture.
        entries.emplace_back(std::string(file.path), file.path == spoil ? spoilt : tamsy_test::stored_bytes(file));
    }
    return HandTable(std::move(entries));
}

TEST(LocalServing, MissingIndexGivesPlainText500NamingThePath)
{
    HandTable table = table_from_fixture("/index.html", "", {});
    EmbeddedFiles files(table.data());
    // The fallback page is missing. The 500 body names the requested path "/dashboard" without its
    // query.
    auto response = resolve_local_request(files, "tamsy://localhost/dashboard?desktop=1");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "asset not found: /dashboard");

    auto root = resolve_local_request(files, "tamsy://localhost/");
    EXPECT_EQ(root.status, 500);
    // The root is looked up as "/index.html", so that is the path named.
    EXPECT_EQ(std::string(root.body.begin(), root.body.end()), "asset not found: /index.html");

    // Files that exist are still served.
    EXPECT_EQ(resolve_local_request(files, "tamsy://localhost/brand-mark.svg").status, 200);
}

// Another host, or a port, under the local scheme is an origin of its own:
// it is never served the page.
struct OtherOriginCase {
    const char* name;
    const char* address;
};

class OtherLocalOrigin : public testing::TestWithParam<OtherOriginCase> { };

TEST_P(OtherLocalOrigin, IsAnswered404WithAShortText)
{
    // The answer is the same for every foreign origin: status, type and body.
    auto response = resolve_local_request(fixture(), GetParam().address);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "not found");
}

constexpr std::array other_origin_cases {
    OtherOriginCase { "other_host", "tamsy://evil.example/" },
    OtherOriginCase { "other_host_sign_in_address", "tamsy://evil.example/index.html?desktop_logged_out=1" },
    OtherOriginCase { "host_below_localhost", "tamsy://localhost.evil.example/" },
    OtherOriginCase { "loopback_address", "tamsy://127.0.0.1/" },
    OtherOriginCase { "localhost_with_a_port", "tamsy://localhost:8080/" },
    OtherOriginCase { "no_host", "tamsy:///index.html" },
    OtherOriginCase { "user_info_at_other_host", "tamsy://localhost@evil.example/" },
};

INSTANTIATE_TEST_SUITE_P(Addresses, OtherLocalOrigin, testing::ValuesIn(other_origin_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalServing, TheLocalHostIsServedWithAnyUserInfo)
{
    // The user info is not part of the host, so "user@localhost" is still the local origin.
    EXPECT_EQ(resolve_local_request(fixture(), "tamsy://user@localhost/brand-mark.svg").status, 200);
}

struct CorruptCase {
    const char* name;
    // Takes the good stored bytes by value and returns the spoilt copy.
    std::vector<uint8_t> (*spoil)(std::vector<uint8_t>);
};

class CorruptStream : public testing::TestWithParam<CorruptCase> { };

TEST_P(CorruptStream, BehavesAsMissing)
{
    auto good = tamsy_test::stored_bytes(*fixture().find("/brand-mark.svg"));
    HandTable table = table_from_fixture("", "/brand-mark.svg", GetParam().spoil(good));
    EmbeddedFiles files(table.data());
    // The entry is still found, but get fails. A corrupt file is therefore treated as missing and
    // falls back to the page with status 200.
    EXPECT_NE(files.find("/brand-mark.svg"), nullptr);
    EXPECT_FALSE(files.get("/brand-mark.svg").has_value());
    auto response = resolve_local_request(files, "tamsy://localhost/brand-mark.svg");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(response.body, fixture_bytes("/index.html"));

    // A corrupt page itself leaves nothing to fall back to.
    HandTable broken_index = table_from_fixture("", "/index.html",
        GetParam().spoil(tamsy_test::stored_bytes(*fixture().find("/index.html"))));
    // The index is itself the fallback. When it is corrupt, there is nothing left to serve, so the
    // answer is 500.
    EXPECT_EQ(resolve_local_request(EmbeddedFiles(broken_index.data()), "tamsy://localhost/").status, 500);
}

// Spoils the stored bytes in four ways: half of them, none, two bytes after the end of the stream,
// or every byte set to 0xFF.
const std::array corrupt_cases {
    CorruptCase { "truncated", [](std::vector<uint8_t> s) { s.resize(s.size() / 2); return s; } },
    CorruptCase { "empty", [](std::vector<uint8_t>) { return std::vector<uint8_t> {}; } },
    CorruptCase { "trailing_bytes", [](std::vector<uint8_t> s) { s.push_back(0); s.push_back(1); return s; } },
    CorruptCase { "not_brotli", [](std::vector<uint8_t> s) { std::fill(s.begin(), s.end(), 0xFF); return s; } },
};

INSTANTIATE_TEST_SUITE_P(Table, CorruptStream, testing::ValuesIn(corrupt_cases),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
    const char* name;
    std::string_view encoded;
    std::string_view decoded;
};

class PercentDecoding : public testing::TestWithParam<DecodeCase> { };

TEST_P(PercentDecoding, DecodesAsUtf8WithReplacement)
{
    EXPECT_EQ(tamsy::webview::percent_decode_utf8(GetParam().encoded), GetParam().decoded);
}

// Each ill-formed sequence becomes one U+FFFD. "%E2%28%A1" gives one for E2, whose continuation
// "(" breaks it, then "(", then one for the lone A1. "%ED%A0%80" gives three. Bad escapes and '+'
// stay as written. The split literal after "a%80b" stops "\xBD" from taking the 'b' as a hex
// digit.
constexpr std::array decode_cases {
    DecodeCase { "plain", "/brand-mark.svg", "/brand-mark.svg" },
    DecodeCase { "hyphen", "brand%2Dmark", "brand-mark" },
    DecodeCase { "two_byte", "caf%C3%A9", "caf\xC3\xA9" },
    DecodeCase { "four_byte", "%F0%9F%98%80", "\xF0\x9F\x98\x80" },
    DecodeCase { "raw_utf8_kept", "caf\xC3\xA9", "caf\xC3\xA9" },
    DecodeCase { "lone_continuation", "a%80b", "a\xEF\xBF\xBD" "b" },
    DecodeCase { "invalid_lead", "%FF", "\xEF\xBF\xBD" },
    DecodeCase { "truncated_sequence", "%E2%82", "\xEF\xBF\xBD" },
    DecodeCase { "broken_sequence_restarts", "%E2%28%A1", "\xEF\xBF\xBD(\xEF\xBF\xBD" },
    DecodeCase { "surrogate", "%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    DecodeCase { "overlong", "%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
    DecodeCase { "not_hex_kept", "%ZZ", "%ZZ" },
    DecodeCase { "short_escape_kept", "a%4", "a%4" },
    DecodeCase { "percent_at_end", "a%", "a%" },
    DecodeCase { "plus_kept", "a+b", "a+b" },
};

INSTANTIATE_TEST_SUITE_P(Table, PercentDecoding, testing::ValuesIn(decode_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentType, SignatureFirstExceptForSvg)
{
    // The first eight bytes are the PNG signature.
    const std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0 };
    const std::vector<uint8_t> text { 'b', 'o', 'd', 'y', ' ', '{', '}' };
    EXPECT_EQ(tamsy::webview::content_type_for("/picture.bin", png), "image/png");
    // An .svg extension wins over a PNG signature. Text without a signature takes its type from
    // the extension, and an unknown extension gives application/octet-stream.
    EXPECT_EQ(tamsy::webview::content_type_for("/mark.svg", png), "image/svg+xml");
    EXPECT_EQ(tamsy::webview::content_type_for("/a.css", text), "text/css");
    EXPECT_EQ(tamsy::webview::content_type_for("/a.js", text), "text/javascript");
    EXPECT_EQ(tamsy::webview::content_type_for("/a.html", text), "text/html");
    EXPECT_EQ(tamsy::webview::content_type_for("/a.unknown", text), "application/octet-stream");
}

} // namespace
