#pragma once

// The one UTF-8 decoder and encoder of the tree. The decoder is the
// Encoding Standard's, with each error read as U+FFFD: the URL parser cleans
// its input and decodes percent-decoded bytes with it, the URL pattern
// tokenizer reads pattern texts with it, label patterns read window labels
// with it and the answer reader checks the texts of answer bodies with it.
// The encoder writes the code points of regular-expression escapes and of
// JSON \u escapes.
//
// The decoder's rules: a code point is well formed only in its shortest
// form, so overlong forms (C0 AF for '/'), surrogates (ED A0 80) and
// anything above U+10FFFF (F4 90 80 80, F5 and up) are errors; an error
// takes the longest start of a well-formed sequence that the input has, at
// least one byte, and the byte that broke it, if any, is read again as the
// start of the next code point. So every step lands on a byte of the input,
// and a well-formed code point after an error is never swallowed by it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsy::url::detail {

inline constexpr char32_t replacement_character = 0xFFFD;

// One code point read from the input: its value (U+FFFD for an error) and
// the bytes it took, at least one.
struct DecodedCodePoint {
    char32_t value;
    size_t length;
    bool valid;
};

// What a lead byte says: how many bytes follow it, and the range the first
// of them must be in (later ones are 80-BF). A byte that cannot lead needs
// none; for ASCII that is the whole code point, for the rest an error.
struct Utf8Lead {
    uint8_t needed;
    uint8_t lower;
    uint8_t upper;
};

// https://encoding.spec.whatwg.org/#utf-8-decoder, step 3 as a table.
constexpr std::array<Utf8Lead, 256> build_utf8_lead_table()
{
    std::array<Utf8Lead, 256> table {};
    for (int b = 0xC2; b <= 0xDF; ++b)
        table[b] = { 1, 0x80, 0xBF };
    for (int b = 0xE0; b <= 0xEF; ++b)
        table[b] = { 2, 0x80, 0xBF };
    for (int b = 0xF0; b <= 0xF4; ++b)
        table[b] = { 3, 0x80, 0xBF };
    // No overlong three- and four-byte forms, no surrogates, nothing above
    // U+10FFFF.
    table[0xE0].lower = 0xA0;
    table[0xED].upper = 0x9F;
    table[0xF0].lower = 0x90;
    table[0xF4].upper = 0x8F;
    return table;
}

inline constexpr std::array<Utf8Lead, 256> k_utf8_lead = build_utf8_lead_table();

// https://encoding.spec.whatwg.org/#utf-8-decoder
// The decoder's steps from `at` (which is inside the input) up to the code
// point or error they return; the state the standard keeps between bytes
// lives in the locals.
constexpr DecodedCodePoint decode_utf8_at(std::string_view input, size_t at)
{
    const auto lead = static_cast<unsigned char>(input[at]);
    // 3. With no bytes needed, the lead byte says how many follow and the
    // range of the first; a byte that cannot lead is an error.
    if (lead < 0x80)
        return { lead, 1, true };
    const Utf8Lead rule = k_utf8_lead[lead];
    if (rule.needed == 0)
        return { replacement_character, 1, false };
    char32_t code_point = lead & (0x3F >> rule.needed);
    unsigned char lower = rule.lower;
    unsigned char upper = rule.upper;
    for (size_t seen = 0; seen < rule.needed; ++seen) {
        const size_t next = at + 1 + seen;
        // 1. The end of the input with bytes still needed is an error.
        if (next >= input.size())
            return { replacement_character, seen + 1, false };
        const auto byte = static_cast<unsigned char>(input[next]);
        // 4. A byte out of range is an error; it is put back, so it starts
        // the next code point.
        if (byte < lower || byte > upper)
            return { replacement_character, seen + 1, false };
        // 5-7.
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // 8-11.
    return { code_point, size_t { rule.needed } + 1, true };
}

// The decoder over the whole input, reporting each well-formed code point by
// its byte range and each error once. Returns true when the input had no
// error.
template<typename OnValid, typename OnError>
bool decode_utf8(std::string_view input, OnValid&& on_valid, OnError&& on_error)
{
    bool clean = true;
    for (size_t i = 0; i < input.size();) {
        const DecodedCodePoint decoded = decode_utf8_at(input, i);
        if (decoded.valid) {
            on_valid(i, decoded.length);
        } else {
            clean = false;
            on_error();
        }
        i += decoded.length;
    }
    return clean;
}

inline bool is_valid_utf8(std::string_view input)
{
    // Fast path: ASCII is valid UTF-8, and only a byte from 0x80 up can
    // start an error.
    for (unsigned char c : input) {
        if (c >= 0x80)
            return decode_utf8(input, [](size_t, size_t) { }, [] { });
    }
    return true;
}

// UTF-8 decode without BOM handling, each error as U+FFFD, back to UTF-8.
inline void append_utf8_replacing(std::string& out, std::string_view input)
{
    decode_utf8(
        input, [&](size_t at, size_t length) { out.append(input.data() + at, length); },
        [&] { out += "\xEF\xBF\xBD"; });
}

// Appends `code_point` in UTF-8: one to four bytes by its size. A surrogate
// gets the three-byte form, which no well-formed UTF-8 text holds; callers
// that meet one decide what it means.
inline void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

} // namespace tamsy::url::detail
