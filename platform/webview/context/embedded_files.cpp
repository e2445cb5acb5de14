/*
 * Looks up compiled-in page files and serves them. find hashes the path with the table's seed,
 * masks it to a slot and confirms the one candidate by comparing paths. get decompresses the found
 * stream into a buffer that grows as the decoder asks for room. script_hashes joins the hashes
 * shared by all pages with those listed for one page.
 */
#include "platform/webview/context/embedded_files.h"

#include "platform/base/brotli_ptr.h"

#include <brotli/decode.h>

namespace tamsy::webview {

const EmbeddedFile* EmbeddedFiles::find(std::string_view path) const
{
    if (m_data.slots.empty())
        return nullptr;
    // The slot count is a power of two, so the mask keeps the low bits: with 8 slots the hash is
    // masked with 7.
    uint32_t slot = embedded_path_hash(path, m_data.seed) & static_cast<uint32_t>(m_data.slots.size() - 1);
    uint16_t index = m_data.slots[slot];
    if (index == 0 || index > m_data.files.size())
        return nullptr;
    const EmbeddedFile& file = m_data.files[index - 1];
    // An unknown path can land on an occupied slot, so the stored path must be compared before the
    // entry is returned.
    return file.path == path ? &file : nullptr;
}

std::optional<std::vector<uint8_t>> EmbeddedFiles::get(std::string_view path) const
{
    const EmbeddedFile* file = find(path);
    if (!file)
        return std::nullopt;

    auto decoder = brotli::adopt(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    std::vector<uint8_t> out;
    out.reserve(file->stored.size());
    const uint8_t* next_in = file->stored.data();
    size_t available_in = file->stored.size();
    for (;;) {
        // An empty stored stream gives capacity 0 at first, so this reserves 4096; a 1000-byte
        // stream starts at 1000 and grows to 6096 once full.
        if (out.size() == out.capacity())
            out.reserve(out.capacity() * 2 + 4096);
        size_t used = out.size();
        // Resizing to capacity exposes the spare room as the decoder's output window; the resize
        // after the call trims whatever it left unwritten.
        out.resize(out.capacity());
        uint8_t* next_out = out.data() + used;
        size_t available_out = out.size() - used;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.resize(out.size() - available_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean it is not the one
            // complete stream the table promises.
            if (available_in != 0)
                return std::nullopt;
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            // The loop returns here to enlarge the buffer and call the decoder again with the
            // remaining input.
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // truncated
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

std::vector<CspHash> EmbeddedFiles::script_hashes(std::string_view html_path) const
{
    std::vector<CspHash> hashes(m_data.script_hashes.begin(), m_data.script_hashes.end());
    for (const auto& page : m_data.page_hashes) {
        if (page.html_path == html_path)
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    }
    return hashes;
}

} // namespace tamsy::webview
