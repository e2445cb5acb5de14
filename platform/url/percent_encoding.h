#pragma once

// Byte classes of the URL parser: the percent-encode sets, and
// percent-decoding with the UTF-8 decoder shared by input cleaning, host
// parsing and form pairs.

#include "platform/url/utf8.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsy::url::detail {

// One bit per percent-encode set; each set contains the ones before it in
// the order the standard builds them.
enum class EncodeSet : uint8_t {
    C0Control = 1 << 0,
    Fragment = 1 << 1,
    Query = 1 << 2,
    SpecialQuery = 1 << 3,
    Path = 1 << 4,
    Userinfo = 1 << 5,
    Component = 1 << 6,
    FormUrlencoded = 1 << 7,
};

constexpr std::array<uint8_t, 256> build_encode_table()
{
    auto in = [](char c, std::string_view set) { return set.find(c) != std::string_view::npos; };
    std::array<uint8_t, 256> table {};
    for (int i = 0; i < 256; ++i) {
        char c = static_cast<char>(i);
        bool c0 = i < 0x20 || i > 0x7E;
        bool fragment = c0 || in(c, " \"<>`");
        bool query = c0 || in(c, " \"#<>");
        bool special_query = query || c == '\'';
        bool path = query || in(c, "?^`{}");
        bool userinfo = path || in(c, "/:;=@[\\]|");
        bool component = userinfo || in(c, "$%&+,");
        bool form = component || in(c, "!'()~");
        table[i] = uint8_t((c0 ? 1 : 0) | (fragment ? 2 : 0) | (query ? 4 : 0) | (special_query ? 8 : 0)
            | (path ? 16 : 0) | (userinfo ? 32 : 0) | (component ? 64 : 0) | (form ? 128 : 0));
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> k_encode_table = build_encode_table();

inline bool in_encode_set(unsigned char c, EncodeSet set)
{
    return (k_encode_table[c] & static_cast<uint8_t>(set)) != 0;
}

inline constexpr char k_upper_hex[] = "0123456789ABCDEF";

inline void append_percent_encoded_byte(std::string& out, unsigned char c)
{
    char escape[3] = { '%', k_upper_hex[c >> 4], k_upper_hex[c & 0xF] };
    out.append(escape, 3);
}

// Percent-encodes bytes of valid UTF-8; a code point's bytes are either all
// in the set (non-ASCII) or it is a single ASCII byte, so bytewise is exact.
inline void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set)
{
    const char* run = input.data();
    const char* end = input.data() + input.size();
    for (const char* p = run; p != end; ++p) {
        if (in_encode_set(static_cast<unsigned char>(*p), set)) {
            out.append(run, p);
            append_percent_encoded_byte(out, static_cast<unsigned char>(*p));
            run = p + 1;
        }
    }
    out.append(run, end);
}

inline int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding: "%" and two hex digits become the byte; anything else
// stays as it is.
inline void append_percent_decoded(std::string& out, std::string_view input)
{
    for (size_t i = 0; i < input.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(input[i]);
        if (c == '%' && i + 2 < input.size()) {
            int high = hex_value(static_cast<unsigned char>(input[i + 1]));
            int low = hex_value(static_cast<unsigned char>(input[i + 2]));
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
}

// Percent-decodes, then reads the bytes as UTF-8 with invalid sequences as
// U+FFFD.
inline std::string percent_decode_utf8(std::string_view input)
{
    std::string bytes;
    bytes.reserve(input.size());
    append_percent_decoded(bytes, input);
    if (is_valid_utf8(bytes))
        return bytes;
    std::string text;
    append_utf8_replacing(text, bytes);
    return text;
}

} // namespace tamsy::url::detail
