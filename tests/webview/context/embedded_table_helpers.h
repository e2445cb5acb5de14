#pragma once

// Hand-made embedded file tables for the cases a generated one cannot hold:
// a corrupt stream, a table without /index.html.

#include "platform/webview/context/embedded_files.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamsy_test {

class HandTable {
public:
    // Each pair: (path, stored bytes), the bytes owned here.
    explicit HandTable(std::vector<std::pair<std::string, std::vector<uint8_t>>> entries)
        : m_entries(std::move(entries))
    {
        for (const auto& [path, stored] : m_entries)
            m_files.push_back({ path, stored });
        size_t size = 1;
        while (size < m_files.size() * 2)
            size *= 2;
        for (m_seed = 0;; ++m_seed) {
            m_slots.assign(size, 0);
            bool ok = true;
            for (size_t i = 0; i < m_files.size() && ok; ++i) {
                auto slot = tamsy::webview::embedded_path_hash(m_files[i].path, m_seed) & (size - 1);
                ok = m_slots[slot] == 0;
                m_slots[slot] = static_cast<uint16_t>(i + 1);
            }
            if (ok)
                break;
        }
    }
    HandTable(const HandTable&) = delete;

    tamsy::webview::EmbeddedFileTableData data() const { return { m_files, m_slots, m_seed, {}, {} }; }

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_entries;
    std::vector<tamsy::webview::EmbeddedFile> m_files;
    std::vector<uint16_t> m_slots;
    uint32_t m_seed { 0 };
};

inline std::vector<uint8_t> stored_bytes(const tamsy::webview::EmbeddedFile& file)
{
    return { file.stored.begin(), file.stored.end() };
}

} // namespace tamsy_test
