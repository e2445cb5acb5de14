#pragma once

// The page files compiled into the executable: each file one Brotli stream
// in read-only data, found by a perfect hash that the build computed over
// the paths. The table itself is a small descriptor of that data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tamsy::webview {

struct EmbeddedFile {
    std::string_view path;          // absolute: begins with '/'
    std::span<const uint8_t> stored; // one complete Brotli stream
};

enum class CspHashKind : uint8_t { Script, Style };

struct CspHash {
    CspHashKind kind;
    std::string_view value; // "'sha256-<Base64>'"
};

struct PageCspHashes {
    std::string_view html_path;
    std::span<const CspHash> hashes;
};

// The hash the generator and the lookup share: FNV-1a over the path bytes,
// started from the table's seed, then a final mix so that the low bits (the
// slot) depend on every bit of the seed. The generator searches a seed that
// sends every path to its own slot.
constexpr uint32_t embedded_path_hash(std::string_view path, uint32_t seed)
{
    uint32_t hash = 2166136261u ^ seed;
    for (char c : path) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

// What the generated source defines. `slots` has a power-of-two size; a
// slot holds a file index + 1, or 0 when empty.
struct EmbeddedFileTableData {
    std::span<const EmbeddedFile> files;
    std::span<const uint16_t> slots;
    uint32_t seed { 0 };
    std::span<const CspHash> script_hashes;
    std::span<const PageCspHashes> page_hashes;
};

class EmbeddedFiles {
public:
    explicit EmbeddedFiles(const EmbeddedFileTableData& data)
        : m_data(data)
    {
    }

    // The entry whose path equals `path` exactly: one hash, one comparison.
    const EmbeddedFile* find(std::string_view path) const;

    // The file's bytes, decompressed anew into a fresh buffer on every call;
    // nothing when the path is unknown or its stream does not decompress.
    std::optional<std::vector<uint8_t>> get(std::string_view path) const;

    // The hashes for every HTML page, then the page's own.
    std::vector<CspHash> script_hashes(std::string_view html_path) const;

    std::span<const EmbeddedFile> files() const { return m_data.files; }
    auto begin() const { return m_data.files.begin(); }
    auto end() const { return m_data.files.end(); }

private:
    EmbeddedFileTableData m_data;
};

} // namespace tamsy::webview
