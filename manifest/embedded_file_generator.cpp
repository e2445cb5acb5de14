// Build-time generator of an embedded file table: compresses every file of
// a directory into one Brotli stream, searches a perfect hash over the
// paths, computes the CSP hash of each script, and writes a C++ source that
// holds the streams in read-only data (through .incbin, so that a large
// picture compiles in no time) with the table descriptor.
//
//   tamsy-embed-files <input dir> <output dir> <qualified function name>
//
// The output dir receives embedded_files.cpp and one .br file per input.

#include "platform/webview/context/embedded_files.h"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct InputFile {
    std::string path; // "/assets/x.js"
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> stored;
};

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

bool compress(const std::vector<uint8_t>& input, std::vector<uint8_t>& out)
{
    size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0)
        size = input.size() + 1024;
    out.resize(size);
    // Quality 11 and a 22-bit window: the smallest streams the decoder's
    // default window reads.
    if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, input.size(), input.data(), &size, out.data()))
        return false;
    out.resize(size);
    return true;
}

std::string csp_sha256(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    unsigned char base64[64];
    int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<size_t>(length)) + "'";
}

std::string cpp_string(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Written every time: the compiler cannot see the .incbin inputs, so a new
// source is what makes it pick up changed streams.
bool write_file(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <input dir> <output dir> <qualified function name>\n";
        return 2;
    }
    fs::path input_dir = argv[1];
    fs::path output_dir = argv[2];
    std::string function = argv[3];

    std::error_code error;
    if (!fs::is_directory(input_dir, error)) {
        std::cerr << "tamsy-embed-files: " << input_dir << " is not a directory\n";
        return 1;
    }
    fs::create_directories(output_dir, error);

    std::vector<InputFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(input_dir)) {
        if (!entry.is_regular_file())
            continue;
        InputFile file;
        file.path = "/" + fs::relative(entry.path(), input_dir).generic_string();
        file.bytes = read_file(entry.path());
        if (!compress(file.bytes, file.stored)) {
            std::cerr << "tamsy-embed-files: cannot compress " << entry.path() << "\n";
            return 1;
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    if (files.empty() || files.size() > 0xFFFF) {
        std::cerr << "tamsy-embed-files: " << files.size() << " files in " << input_dir << "\n";
        return 1;
    }

    // A seed that gives every path a slot of its own; the table doubles
    // until one is found (a handful of paths finds one at once).
    size_t slot_count = 1;
    while (slot_count < files.size())
        slot_count *= 2;
    uint32_t seed = 0;
    std::vector<uint16_t> slots;
    for (bool found = false; !found; slot_count *= 2) {
        for (seed = 0; seed < 100000 && !found; ++seed) {
            slots.assign(slot_count, 0);
            found = true;
            for (size_t i = 0; i < files.size() && found; ++i) {
                uint32_t slot = tamsy::webview::embedded_path_hash(files[i].path, seed) & (slot_count - 1);
                found = slots[slot] == 0;
                slots[slot] = static_cast<uint16_t>(i + 1);
            }
        }
        if (found) {
            --seed;
            break;
        }
    }

    std::ostringstream cpp;
    cpp << "// Generated by tamsy-embed-files from " << input_dir.generic_string() << ". Do not edit.\n"
        << "#include \"platform/webview/context/embedded_files.h\"\n\n"
        << "#include <array>\n#include <cstdint>\n\n";

    // The streams, straight from the .br files into read-only data.
    cpp << "asm(R\"(\n  .pushsection .rodata.tamsy_embedded_files,\"a\",@progbits\n";
    for (size_t i = 0; i < files.size(); ++i) {
        fs::path stream_path = output_dir / ("file-" + std::to_string(i) + ".br");
        std::ofstream out(stream_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(files[i].stored.data()),
            static_cast<std::streamsize>(files[i].stored.size()));
        if (!out) {
            std::cerr << "tamsy-embed-files: cannot write " << stream_path << "\n";
            return 1;
        }
        std::string symbol = "tamsy_embedded_stream_" + std::to_string(i);
        cpp << "  .balign 16\n  .hidden " << symbol << "\n  .type " << symbol << ", @object\n"
            << symbol << ":\n  .incbin \"" << fs::absolute(stream_path).generic_string() << "\"\n"
            << "  .size " << symbol << ", . - " << symbol << "\n";
    }
    cpp << "  .popsection\n)\");\n\n";

    cpp << "extern \"C\" {\n";
    for (size_t i = 0; i < files.size(); ++i)
        cpp << "extern const uint8_t tamsy_embedded_stream_" << i << "[" << files[i].stored.size() << "];\n";
    cpp << "}\n\n";

    auto separator = function.rfind("::");
    std::string name_space = separator == std::string::npos ? "" : function.substr(0, separator);
    std::string name = separator == std::string::npos ? function : function.substr(separator + 2);
    if (!name_space.empty())
        cpp << "namespace " << name_space << " {\n\n";
    cpp << "namespace {\n\nusing namespace tamsy::webview;\n\n";

    cpp << "const std::array<EmbeddedFile, " << files.size() << "> files { {\n";
    for (size_t i = 0; i < files.size(); ++i) {
        cpp << "    { " << cpp_string(files[i].path) << ", { tamsy_embedded_stream_" << i << ", "
            << files[i].stored.size() << " } }, // " << files[i].bytes.size() << " bytes\n";
    }
    cpp << "} };\n\n";

    cpp << "const std::array<uint16_t, " << slots.size() << "> slots { {";
    for (size_t i = 0; i < slots.size(); ++i)
        cpp << (i ? ", " : " ") << slots[i];
    cpp << " } };\n\n";

    std::vector<std::string> hashes;
    for (const auto& file : files) {
        if (file.path.ends_with(".js"))
            hashes.push_back(csp_sha256(file.bytes));
    }
    cpp << "const std::array<CspHash, " << hashes.size() << "> script_hashes { {\n";
    for (const auto& hash : hashes)
        cpp << "    { CspHashKind::Script, " << cpp_string(hash) << " },\n";
    cpp << "} };\n\n} // namespace\n\n";

    cpp << "const EmbeddedFileTableData& " << name << "()\n{\n"
        << "    static const EmbeddedFileTableData data { files, slots, " << seed << "u, script_hashes, {} };\n"
        << "    return data;\n}\n";
    if (!name_space.empty())
        cpp << "\n} // namespace " << name_space << "\n";

    if (!write_file(output_dir / "embedded_files.cpp", cpp.str())) {
        std::cerr << "tamsy-embed-files: cannot write " << (output_dir / "embedded_files.cpp") << "\n";
        return 1;
    }
    return 0;
}
