// The embedded file table as the generator writes it and the shell reads
// it: lookup by exact path, decompression, compressed storage.

#include "platform/webview/context/embedded_files.h"
#include "tests/webview/context/fixture_files.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using tamsy_test::fixture;
using tamsy_test::fixture_bytes;

// The fixture table holds seven files, and iteration yields them in sorted path order. For each
// file, find returns a pointer to that very entry, and get decompresses it to the bytes on disk.
TEST(EmbeddedFiles, HoldsEveryFixtureFileOnceInPathOrder)
{
    std::vector<std::string_view> paths;
    for (const auto& file : fixture())
        paths.push_back(file.path);
    EXPECT_EQ(paths,
        (std::vector<std::string_view> { "/about.html", "/assets/index-Fx7Kq2aB.js", "/assets/index-Qm3Zt9cD.css",
            "/brand-mark.svg", "/desktop-preview.png", "/guide/index.html", "/index.html" }));
    for (const auto& file : fixture()) {
        EXPECT_EQ(fixture().find(file.path), &file) << file.path;
        auto bytes = fixture().get(file.path);
        ASSERT_TRUE(bytes.has_value()) << file.path;
        EXPECT_EQ(*bytes, fixture_bytes(file.path)) << file.path;
    }
}

TEST(EmbeddedFiles, FindsOnlyTheExactPath)
{
    // Lookup is exact. It does no case folding, adds no leading slash, trims no trailing slash or
    // blank, and never finds the empty path.
    for (std::string_view path : { "", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/index.html ",
             "//index.html", "/assets/" }) {
        EXPECT_EQ(fixture().find(path), nullptr) << path;
        EXPECT_FALSE(fixture().get(path).has_value()) << path;
    }
}

TEST(EmbeddedFiles, DecompressesIntoAFreshBufferEachTime)
{
    auto first = fixture().get("/index.html");
    auto second = fixture().get("/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // Equal content at different addresses shows that each get returns a buffer of its own.
    EXPECT_NE(first->data(), second->data());
}

TEST(EmbeddedFiles, StreamsAreStoredCompressed)
{
    const auto* script = fixture().find("/assets/index-Fx7Kq2aB.js");
    ASSERT_NE(script, nullptr);
    // The stored bytes differ from the file on disk, so the script is held compressed.
    EXPECT_NE(std::vector<uint8_t>(script->stored.begin(), script->stored.end()),
        fixture_bytes("/assets/index-Fx7Kq2aB.js"));
}

} // namespace
