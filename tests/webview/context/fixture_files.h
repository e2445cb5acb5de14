#pragma once

// The fixture table: every file of fixture/ beside this header, compressed
// at build time by the embedded file table generator, and the files as they
// lie on disk to compare with.

#include "platform/webview/context/embedded_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace tamsy_test {

// Defined by the generated table.
const tamsy::webview::EmbeddedFileTableData& fixture_files();

inline const tamsy::webview::EmbeddedFiles& fixture()
{
    static const tamsy::webview::EmbeddedFiles files(fixture_files());
    return files;
}

// The bytes of a fixture file, read from fixture/.
inline std::vector<uint8_t> fixture_bytes(std::string_view path)
{
    std::ifstream in(std::filesystem::path(TAMSY_CONTEXT_FIXTURE_DIR) / std::filesystem::path(path).relative_path(),
        std::ios::binary);
    EXPECT_TRUE(in) << path;
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace tamsy_test
