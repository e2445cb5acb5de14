// The table built from the sign-in page's build output: its five files,
// decompressing to the bytes that the page build wrote, and the script's CSP
// hash.

#include "manifest/embedded_web_files.h"
#include "platform/webview/context/local_request.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using tamsy::webview::EmbeddedFiles;

// The path's leading "/" is removed so the path joins beneath the build directory; an absolute
// right-hand path would replace it.
std::vector<uint8_t> dist_bytes(std::string_view path)
{
    std::ifstream in(std::filesystem::path(TAMSY_WEB_DIST_DIR) / std::filesystem::path(path).relative_path(),
        std::ios::binary);
    EXPECT_TRUE(in) << path;
    // A missing file has already failed the check above and yields an empty vector here.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Builds a CSP source: SHA-256 of the bytes, base64-encoded, wrapped as 'sha256-…'.
std::string csp_hash(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    unsigned char base64[64];
    // 32 digest bytes encode to 44 padded characters, so the 64-byte buffer is large enough.
    int n = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<size_t>(n)) + "'";
}

TEST(WebFiles, FiveFilesOfOneBuild)
{
    EmbeddedFiles files(tamsy_corvel_desktop_lib::embedded_web_files());
    std::string script, stylesheet;
    std::vector<std::string_view> others;
    // Script and stylesheet are found by prefix and extension; the other paths are kept in the
    // order the table yields them.
    for (const auto& file : files) {
        if (file.path.starts_with("/assets/index-") && file.path.ends_with(".js"))
            script = file.path;
        else if (file.path.starts_with("/assets/index-") && file.path.ends_with(".css"))
            stylesheet = file.path;
        else
            others.push_back(file.path);
        auto bytes = files.get(file.path);
        ASSERT_TRUE(bytes.has_value()) << file.path;
        // Each embedded file must decompress to the same bytes as its file in the build directory.
        EXPECT_EQ(*bytes, dist_bytes(file.path)) << file.path;
    }
    EXPECT_EQ(files.files().size(), 5u);
    // This comparison assumes the table iterates in this sorted order.
    EXPECT_EQ(others, (std::vector<std::string_view> { "/brand-mark.svg", "/desktop-preview.png", "/index.html" }));
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(stylesheet.empty());

    auto page = files.get("/index.html");
    ASSERT_TRUE(page.has_value());
    std::string html(page->begin(), page->end());
    EXPECT_NE(html.find(script), std::string::npos);
    EXPECT_NE(html.find(stylesheet), std::string::npos);

    auto hashes = files.script_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, tamsy::webview::CspHashKind::Script);
    // 8 for "'sha256-", plus 44 base64 characters, plus the closing quote, gives 53.
    EXPECT_EQ(hashes[0].value.size(), 53u);
    EXPECT_EQ(hashes[0].value, csp_hash(*files.get(script)));

    struct Expect {
        std::string path;
        std::string_view type;
    };
    for (const auto& [path, type] : { Expect { "/", "text/html" }, Expect { script, "text/javascript" },
             Expect { stylesheet, "text/css" }, Expect { "/brand-mark.svg", "image/svg+xml" },
             Expect { "/desktop-preview.png", "image/png" } }) {
        // "/" must serve the index page as text/html, like the named files.
        auto response = tamsy::webview::resolve_local_request(files, "tamsy://localhost" + path);
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.content_type, type) << path;
    }
}

} // namespace
