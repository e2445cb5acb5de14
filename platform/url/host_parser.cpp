#include "platform/url/host_parser.h"

#include "platform/url/percent_encoding.h"

#include <unicode/uidna.h>

#include <array>
#include <cstring>

namespace tamsy::url::detail {
namespace {

constexpr uint8_t k_forbidden_host = 1;
constexpr uint8_t k_forbidden_domain = 2;

constexpr std::array<uint8_t, 256> build_host_table()
{
    std::array<uint8_t, 256> table {};
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
        table[static_cast<unsigned char>(c)] |= k_forbidden_host | k_forbidden_domain;
    for (int i = 0; i < 0x20; ++i)
        table[i] |= k_forbidden_domain;
    table['%'] |= k_forbidden_domain;
    table[0x7F] |= k_forbidden_domain;
    return table;
}

constexpr std::array<uint8_t, 256> k_host_table = build_host_table();

// https://url.spec.whatwg.org/#concept-ipv6-parser
Result<std::array<uint16_t, 8>, ParseErrorKind> parse_ipv6(std::string_view input)
{
    const auto failure = unexpected(ParseErrorKind::InvalidIpv6Address);
    // 1-4. The address, the piece index, compress and the pointer.
    std::array<uint16_t, 8> address {};
    int piece_index = 0;
    int compress = -1;
    size_t pointer = 0;
    const size_t n = input.size();
    auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
    // 5. A leading "::".
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':')
            return failure;
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    // 6. Each piece.
    while (at(pointer) != -1) {
        // 6.1. Too many pieces.
        if (piece_index == 8)
            return failure;
        // 6.2. A second "::" or a compression.
        if (at(pointer) == ':') {
            if (compress != -1)
                return failure;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3-6.4. Up to four hex digits.
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && at(pointer) != -1 && hex_value(static_cast<unsigned char>(at(pointer))) >= 0) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(pointer))));
            ++pointer;
            ++length;
        }
        // 6.5. An embedded IPv4 address.
        if (at(pointer) == '.') {
            if (length == 0)
                return failure;
            pointer -= length;
            if (piece_index > 6)
                return failure;
            int numbers_seen = 0;
            while (at(pointer) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return failure;
                }
                if (at(pointer) < '0' || at(pointer) > '9')
                    return failure;
                while (at(pointer) >= '0' && at(pointer) <= '9') {
                    int number = at(pointer) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return failure;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return failure;
                    ++pointer;
                }
                address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return failure;
            break;
        }
        // 6.6. A ':' between pieces, not at the end.
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1)
                return failure;
        } else if (at(pointer) != -1) {
            return failure;
        }
        // 6.7-6.8.
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    // 7. Move the pieces after the compression to the end.
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8. No compression and fewer than eight pieces.
        return failure;
    }
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out)
{
    // 2. The first longest run of two or more zero pieces is compressed.
    int compress = -1;
    int best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    out += '[';
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char digits[4];
        int count = 0;
        uint16_t piece = address[i];
        do {
            digits[count++] = "0123456789abcdef"[piece & 0xF];
            piece = static_cast<uint16_t>(piece >> 4);
        } while (piece);
        while (count)
            out += digits[--count];
        if (i != 7)
            out += ':';
    }
    out += ']';
}

// https://url.spec.whatwg.org/#ipv4-number-parser
// Values above 2^32 saturate: every caller rejects them alike.
std::optional<uint64_t> parse_ipv4_number(std::string_view input)
{
    // 1. Empty input fails.
    if (input.empty())
        return std::nullopt;
    // 2-4. The radix from the prefix.
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 5. Only a prefix means zero.
    if (input.empty())
        return 0;
    // 6-7. Digits of the radix.
    uint64_t value = 0;
    for (char ch : input) {
        int digit = hex_value(static_cast<unsigned char>(ch));
        if (digit < 0 || static_cast<unsigned>(digit) >= radix)
            return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > (uint64_t(1) << 32))
            value = (uint64_t(1) << 32) + 1;
    }
    return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input)
{
    // 1-2. Drop one trailing empty label.
    if (!input.empty() && input.back() == '.') {
        if (input.size() == 1)
            return false;
        input.remove_suffix(1);
    }
    // 3. The last label.
    size_t dot = input.rfind('.');
    std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // Fast path: a number of any radix starts with a digit, so a label that
    // is empty or starts with anything else (a top-level domain) is none.
    if (last.empty() || last[0] < '0' || last[0] > '9')
        return false;
    // 4. All decimal digits.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    // 5. A number of another radix.
    return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
Result<uint32_t, ParseErrorKind> parse_ipv4(std::string_view input)
{
    const auto failure = unexpected(ParseErrorKind::InvalidIpv4Address);
    // 1-2. Split on '.', dropping one trailing empty part.
    std::array<uint64_t, 4> numbers {};
    size_t count = 0;
    if (!input.empty() && input.back() == '.')
        input.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t dot = input.find('.', start);
        std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // 3. More than four parts.
        if (count == 4)
            return failure;
        // 5. Each part a number.
        auto number = parse_ipv4_number(part);
        if (!number)
            return failure;
        numbers[count++] = *number;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // 7. Every part but the last fits a byte.
    for (size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return failure;
    }
    // 8. The last fills the remaining bytes.
    if (numbers[count - 1] >= (uint64_t(1) << (8 * (5 - count))))
        return failure;
    // 9-10.
    uint64_t ipv4 = numbers[count - 1];
    for (size_t i = 0; i + 1 < count; ++i)
        ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<uint32_t>(ipv4);
}

void serialize_ipv4(uint32_t address, std::string& out)
{
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i)
            out += '.';
    }
}

// The one UTS #46 processor, with the options the URL Standard names:
// CheckBidi and CheckJoiners on, nontransitional; CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off (ICU has no flag for the last
// and for hyphens: their error bits are ignored instead). It is immutable and
// shared by all threads for the life of the process.
const UIDNA* uts46()
{
    static const UIDNA* const processor = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
    }();
    return processor;
}

constexpr uint32_t k_ignored_idna_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

} // namespace

namespace {

Result<Ok, ParseErrorKind> domain_to_ascii(std::string_view domain, bool ascii, std::string& out);

} // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii
Result<Ok, ParseErrorKind> domain_to_ascii(std::string_view domain, std::string& out)
{
    bool ascii = true;
    for (unsigned char c : domain)
        ascii = ascii && c < 0x80;
    return domain_to_ascii(domain, ascii, out);
}

namespace {

// Domain to ASCII of a domain already known to be ASCII or not.
Result<Ok, ParseErrorKind> domain_to_ascii(std::string_view domain, bool ascii, std::string& out)
{
    const size_t start = out.size();
    if (ascii) {
        // 1. An ASCII domain is only lower-cased: Punycode labels in it are
        // taken as they are, valid or not.
        // Forbidden domain code points are checked in the same pass.
        out.append(domain);
        uint8_t forbidden = 0;
        for (size_t i = start; i < out.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(out[i]);
            forbidden |= k_host_table[c];
            if (c >= 'A' && c <= 'Z')
                out[i] = static_cast<char>(c + 0x20);
        }
        if (forbidden & k_forbidden_domain) {
            out.resize(start);
            return unexpected(ParseErrorKind::InvalidDomainCharacter);
        }
        if (out.size() == start)
            return unexpected(ParseErrorKind::InvalidInternationalDomainName);
        return Ok {};
    } else {
        // 2-3. ToASCII; any error but the ignored ones fails.
        const UIDNA* processor = uts46();
        if (!processor)
            return unexpected(ParseErrorKind::InvalidInternationalDomainName);
        if (domain.size() > INT32_MAX / 4)
            return unexpected(ParseErrorKind::InvalidInternationalDomainName);
        char stack[256];
        std::string heap;
        char* dest = stack;
        int32_t capacity = sizeof stack;
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(processor, domain.data(), static_cast<int32_t>(domain.size()), dest,
            capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            heap.resize(static_cast<size_t>(length));
            dest = heap.data();
            capacity = length;
            status = U_ZERO_ERROR;
            info = UIDNA_INFO_INITIALIZER;
            length = uidna_nameToASCII_UTF8(processor, domain.data(), static_cast<int32_t>(domain.size()), dest,
                capacity, &info, &status);
        }
        if (U_FAILURE(status) || (info.errors & ~k_ignored_idna_errors) != 0)
            return unexpected(ParseErrorKind::InvalidInternationalDomainName);
        out.append(dest, static_cast<size_t>(length));
    }
    // 4. An empty result fails.
    if (out.size() == start)
        return unexpected(ParseErrorKind::InvalidInternationalDomainName);
    // 5. Forbidden domain code points fail.
    for (size_t i = start; i < out.size(); ++i) {
        if (k_host_table[static_cast<unsigned char>(out[i])] & k_forbidden_domain) {
            out.resize(start);
            return unexpected(ParseErrorKind::InvalidDomainCharacter);
        }
    }
    return Ok {};
}

} // namespace

// https://url.spec.whatwg.org/#concept-host-parser
Result<HostKind, ParseErrorKind> parse_host(std::string_view input, HostFlavor flavor, std::string& out)
{
    // 1. An IPv6 address in brackets.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return unexpected(ParseErrorKind::InvalidIpv6Address);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return unexpected(address.error());
        serialize_ipv6(*address, out);
        return HostKind::Ipv6;
    }
    // 2. Opaque hosts of non-special URLs.
    // https://url.spec.whatwg.org/#concept-opaque-host-parser
    if (flavor == HostFlavor::Opaque) {
        for (unsigned char c : input) {
            if (k_host_table[c] & k_forbidden_host)
                return unexpected(ParseErrorKind::InvalidDomainCharacter);
        }
        if (input.empty())
            return HostKind::Empty;
        append_percent_encoded(out, input, EncodeSet::C0Control);
        return HostKind::Opaque;
    }
    // Fast path: one pass finds both '%' and non-ASCII bytes.
    bool percent = false;
    bool ascii = true;
    for (unsigned char c : input) {
        percent = percent || c == '%';
        ascii = ascii && c < 0x80;
    }
    // 4-5. Percent-decode, then UTF-8 decode without BOM.
    std::string decoded;
    std::string_view domain = input;
    if (percent) {
        decoded = percent_decode_utf8(input);
        domain = decoded;
        ascii = true;
        for (unsigned char c : domain)
            ascii = ascii && c < 0x80;
    }
    // 6-7. Domain to ASCII.
    const size_t start = out.size();
    auto ascii_result = domain_to_ascii(domain, ascii, out);
    if (!ascii_result)
        return unexpected(ascii_result.error());
    // 8. A domain ending in a number is an IPv4 address.
    std::string_view ascii_domain(out.data() + start, out.size() - start);
    if (ends_in_a_number(ascii_domain)) {
        auto address = parse_ipv4(ascii_domain);
        out.resize(start);
        if (!address)
            return unexpected(address.error());
        serialize_ipv4(*address, out);
        return HostKind::Ipv4;
    }
    return HostKind::Domain;
}

} // namespace tamsy::url::detail
