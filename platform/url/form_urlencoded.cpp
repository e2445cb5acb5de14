/*
 * Parses and writes application/x-www-form-urlencoded pairs. Parsing splits at '&' and then at the
 * first '=', and decodes each side by turning '+' into a space before percent-decoding it as
 * UTF-8. Writing joins pairs with '&', writes a space as '+' and percent-encodes every byte in the
 * form-urlencoded set.
 */
#include "platform/url/percent_encoding.h"
#include "platform/url/url.h"

namespace tamsy::url {

namespace {

std::string decode_form_part(std::string_view part)
{
    // '+' is a space before percent-decoding, so "%2B" stays a plus.
    std::string spaced(part);
    for (char& c : spaced) {
        if (c == '+')
            c = ' ';
    }
    return detail::percent_decode_utf8(spaced);
}

void append_form_part(std::string& out, std::string_view part)
{
    // Bytes are unsigned so that non-ASCII bytes index the encode table correctly; all of them are
    // in the set and come out percent-encoded.
    for (unsigned char c : part) {
        if (c == ' ')
            out += '+';
        else if (detail::in_encode_set(c, detail::EncodeSet::FormUrlencoded))
            detail::append_percent_encoded_byte(out, c);
        else
            out += static_cast<char>(c);
    }
}

} // namespace

// https://url.spec.whatwg.org/#concept-urlencoded-parser
FormPairs parse_form_urlencoded(std::string_view input)
{
    FormPairs pairs;
    size_t start = 0;
    // For "a=1&&b" the sequences are "a=1", "" (skipped) and "b", which has no '=' and so gets an
    // empty value.
    while (start <= input.size()) {
        size_t amp = input.find('&', start);
        std::string_view sequence = input.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        // 3.1. Empty sequences are skipped.
        if (!sequence.empty()) {
            // 3.2-3.3. Name and value split at the first '='.
            size_t equals = sequence.find('=');
            std::string_view name = sequence.substr(0, equals);
            std::string_view value = equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
            // 3.4-3.5.
            pairs.emplace_back(decode_form_part(name), decode_form_part(value));
        }
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return pairs;
}

// https://url.spec.whatwg.org/#concept-urlencoded-serializer
void append_form_urlencoded(std::string& out, std::string_view name, std::string_view value)
{
    // The separator depends only on whether out is empty, so text already in out also gets a
    // leading '&'.
    if (!out.empty())
        out += '&';
    append_form_part(out, name);
    out += '=';
    append_form_part(out, value);
}

std::string serialize_form_urlencoded(const FormPairs& pairs)
{
    std::string out;
    for (const auto& [name, value] : pairs)
        append_form_urlencoded(out, name, value);
    return out;
}

} // namespace tamsy::url
