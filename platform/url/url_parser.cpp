#include "platform/url/url_parser.h"

#include "platform/url/host_parser.h"
#include "platform/url/percent_encoding.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace tamsy::url::detail {
namespace {

constexpr int k_eof = -1;
constexpr size_t k_none = std::string::npos;

// https://url.spec.whatwg.org/#url-parsing
enum class State : uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Byte classes of the hot loops.
constexpr uint8_t k_alpha = 1 << 0;
constexpr uint8_t k_digit = 1 << 1;
constexpr uint8_t k_scheme_char = 1 << 2; // alphanumeric, '+', '-', '.'
constexpr uint8_t k_slash = 1 << 3;
constexpr uint8_t k_backslash = 1 << 4;
constexpr uint8_t k_query_or_fragment = 1 << 5;
constexpr uint8_t k_tab_or_newline = 1 << 6;

constexpr std::array<uint8_t, 256> build_class_table()
{
    std::array<uint8_t, 256> table {};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] |= k_alpha | k_scheme_char;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] |= k_alpha | k_scheme_char;
    for (int c = '0'; c <= '9'; ++c)
        table[c] |= k_digit | k_scheme_char;
    table['+'] |= k_scheme_char;
    table['-'] |= k_scheme_char;
    table['.'] |= k_scheme_char;
    table['/'] |= k_slash;
    table['\\'] |= k_backslash;
    table['?'] |= k_query_or_fragment;
    table['#'] |= k_query_or_fragment;
    table['\t'] |= k_tab_or_newline;
    table['\n'] |= k_tab_or_newline;
    table['\r'] |= k_tab_or_newline;
    return table;
}

constexpr std::array<uint8_t, 256> k_class = build_class_table();

inline uint8_t class_of(int c)
{
    return c < 0 ? 0 : k_class[static_cast<size_t>(c)];
}

inline bool is_alpha(int c) { return class_of(c) & k_alpha; }

inline char to_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s)
{
    return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s)
{
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_percent_2e(std::string_view s)
{
    return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot(std::string_view s)
{
    return s == "." || is_percent_2e(s);
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot(std::string_view s)
{
    switch (s.size()) {
    case 2:
        return s == "..";
    case 4:
        return (s[0] == '.' && is_percent_2e(s.substr(1))) || (s[3] == '.' && is_percent_2e(s.substr(0, 3)));
    case 6:
        return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
    default:
        return false;
    }
}

// Whether the input has an ASCII tab or newline, or ill-formed UTF-8: the
// bytes that input cleaning changes.
bool needs_cleaning(std::string_view input)
{
    // Fast path: eight bytes at a time. A byte below 0x0E (which tab, LF and
    // CR are) or with its high bit set marks the word; only a marked word is
    // looked at byte by byte, and only non-ASCII input is decoded.
    constexpr uint64_t k_ones = 0x0101010101010101ULL;
    constexpr uint64_t k_highs = 0x8080808080808080ULL;
    const char* p = input.data();
    const char* end = p + input.size();
    // Where the first word with a non-ASCII byte starts: only from there on
    // is there UTF-8 to check.
    const char* non_ascii = nullptr;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // Bytes below 0x0E among the ASCII ones, and the non-ASCII ones.
        const uint64_t low = (word - k_ones * 0x0E) & ~word & k_highs;
        if (!((low | word) & k_highs))
            continue;
        if (!non_ascii && (word & k_highs))
            non_ascii = p;
        if (low) {
            for (int i = 0; i < 8; ++i) {
                if (k_class[static_cast<unsigned char>(p[i])] & k_tab_or_newline)
                    return true;
            }
        }
    }
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (k_class[c] & k_tab_or_newline)
            return true;
        if (!non_ascii && c >= 0x80)
            non_ascii = p;
    }
    return non_ascii && !is_valid_utf8(std::string_view(non_ascii, static_cast<size_t>(end - non_ascii)));
}

// Removes ASCII tab and newline everywhere and turns ill-formed UTF-8 into
// U+FFFD, so that the state machine sees a string of scalar values. Returns
// false when the input needs neither (the common case, no copy).
bool clean_input(std::string_view input, std::string& cleaned)
{
    if (!needs_cleaning(input))
        return false;
    std::string stripped;
    stripped.reserve(input.size());
    for (unsigned char c : input) {
        if (!(k_class[c] & k_tab_or_newline))
            stripped += static_cast<char>(c);
    }
    cleaned.clear();
    cleaned.reserve(stripped.size());
    append_utf8_replacing(cleaned, stripped);
    return true;
}

// Byte classes of the fast path: the bytes that each component of an
// already-clean special URL keeps as they are, with nothing to encode,
// map or resolve. Built from the percent-encode sets, so that the two agree.
constexpr uint8_t k_plain_host = 1 << 0;     // ASCII lower-case letters, digits, '-', '.', '_'
constexpr uint8_t k_plain_path = 1 << 1;     // outside the path set (which has '?' and '#'), not '/' or '\\'
constexpr uint8_t k_plain_query = 1 << 2;    // outside the special-query set, not '#'
constexpr uint8_t k_plain_fragment = 1 << 3; // outside the fragment set
constexpr uint8_t k_digit_byte = 1 << 4;
constexpr uint8_t k_slash_byte = 1 << 5;

constexpr std::array<uint8_t, 256> build_plain_table()
{
    std::array<uint8_t, 256> table {};
    for (int c = 0; c < 256; ++c) {
        const auto in_set = [&](EncodeSet set) { return (k_encode_table[c] & static_cast<uint8_t>(set)) != 0; };
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')
            table[c] |= k_plain_host;
        if (!in_set(EncodeSet::Path) && c != '/' && c != '\\')
            table[c] |= k_plain_path;
        if (!in_set(EncodeSet::SpecialQuery) && c != '#')
            table[c] |= k_plain_query;
        if (!in_set(EncodeSet::Fragment))
            table[c] |= k_plain_fragment;
        if (c >= '0' && c <= '9')
            table[c] |= k_digit_byte;
        if (c == '/')
            table[c] |= k_slash_byte;
    }
    return table;
}

constexpr std::array<uint8_t, 256> k_plain = build_plain_table();

inline bool plain(char c, uint8_t classes)
{
    return k_plain[static_cast<unsigned char>(c)] & classes;
}

// The runs the fast path scans: the bytes a component keeps as they are.
// A path run goes on over '/', but stops at a '.' or '%' right after a '/'
// (a segment that may be a dot segment).
enum class Run : uint8_t { Host, Path, Query, Fragment };

// The SSE2 scan is the fast one; the table scan (also built with
// TAMSY_URL_NO_SIMD, to test it) gives the same ends.
#if defined(__SSE2__) && !defined(TAMSY_URL_NO_SIMD)
#define TAMSY_URL_SSE2 1
#else
#define TAMSY_URL_SSE2 0
#endif

#if TAMSY_URL_SSE2
// Bit i is set when byte i of x stops the run; `slash_before` says whether
// the byte before x is a '/', and becomes whether x's last byte is one.
template<Run run>
inline unsigned stops_in(__m128i x, unsigned& slash_before)
{
    const auto eq = [&](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    // Signed compares: bytes from 0x80 up are negative, outside every range here.
    const auto between = [&](char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
            _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    __m128i keep;
    if constexpr (run == Run::Host) {
        keep = _mm_or_si128(_mm_or_si128(between('a', 'z'), between('0', '9')),
            _mm_or_si128(_mm_or_si128(eq('-'), eq('.')), eq('_')));
    } else {
        // Printable ASCII less the component's percent-encode set (and, for
        // the path, the backslash; for the query, '#').
        __m128i other;
        if constexpr (run == Run::Path) {
            other = _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('"'), eq('#')), _mm_or_si128(eq('<'), eq('>'))),
                _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('?'), eq('^')), _mm_or_si128(eq('`'), eq('{'))),
                    _mm_or_si128(eq('}'), eq('\\'))));
        } else if constexpr (run == Run::Query) {
            other = _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('"'), eq('#')), _mm_or_si128(eq('<'), eq('>'))), eq('\''));
        } else {
            other = _mm_or_si128(_mm_or_si128(eq('"'), eq('`')), _mm_or_si128(eq('<'), eq('>')));
        }
        keep = _mm_andnot_si128(other, between('!', '~'));
    }
    unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(keep)) & 0xFFFF;
    if constexpr (run == Run::Path) {
        const unsigned slashes = static_cast<unsigned>(_mm_movemask_epi8(eq('/')));
        const unsigned dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(eq('.'), eq('%'))));
        stops |= dots & ((slashes << 1) | slash_before) & 0xFFFF;
        slash_before = slashes >> 15;
    }
    return stops;
}
#endif

// The end of the run from p; `begin` is the start of the input, which the
// last bytes may be read together with.
template<Run run>
inline const char* scan_run(const char* begin, const char* p, const char* end)
{
#if TAMSY_URL_SSE2
    // Fast path: sixteen bytes at a time.
    unsigned slash_before = 0;
    for (; end - p >= 16; p += 16) {
        const unsigned stops = stops_in<run>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), slash_before);
        if (stops)
            return p + std::countr_zero(stops);
    }
    if (p == end)
        return p;
    const size_t rest = static_cast<size_t>(end - p);
    unsigned stops;
    if (end - begin >= 16) {
        // The last sixteen bytes of the input; those before p are dropped,
        // and the byte before p is in the block for the path's check.
        unsigned none = 0;
        stops = stops_in<run>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), none) >> (16 - rest);
    } else {
        // A short input: a copy padded with NUL, which stops every run.
        alignas(16) char block[16] = {};
        std::memcpy(block, p, rest);
        unsigned slash = p > begin && p[-1] == '/' ? 1 : 0;
        stops = stops_in<run>(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), slash);
    }
    return stops & ((1u << rest) - 1) ? p + std::countr_zero(stops) : end;
#else
    constexpr uint8_t classes = (run == Run::Host ? k_plain_host
                                    : run == Run::Path  ? k_plain_path | k_slash_byte
                                    : run == Run::Query ? k_plain_query
                                                        : k_plain_fragment);
    for (; p != end; ++p) {
        if (!plain(*p, classes))
            return p;
        if (run == Run::Path && (*p == '.' || *p == '%') && p > begin && p[-1] == '/')
            return p;
    }
    return p;
#endif
}

enum class Outcome : uint8_t { Finished, Unchanged, PortFailed };

} // namespace

// The state machine over one output buffer. The URL record's components are
// written in serialization order, so each state appends to the buffer or
// cuts back what the path just wrote.
class Machine {
public:
    Machine(std::string_view input, const Url* base, std::string& out, StateOverride state_override)
        : m_in(input)
        , m_base(base)
        , m_out(out)
        , m_override(state_override)
    {
    }

    // The basic URL parser without a state override: the fast path, then the
    // state machine from where the fast path stopped. `cleaned` holds the
    // input's cleaned copy when it needs one.
    Result<Outcome, ParseErrorKind> parse(std::string& cleaned);
    // The state machine from `state`, reading the input from `start` on.
    Result<Outcome, ParseErrorKind> run(State state, size_t start = 0);

    // Takes the record's component layout as it is before an override run.
    void load(const Url& url, SchemeType type)
    {
        m_type = type;
        m_scheme_end = url.m_scheme_end;
        m_username_end = url.m_username_end;
        m_host_start = url.m_host_start;
        m_host_end = url.m_host_end;
        m_path_start = url.m_path_start;
        m_host_kind = url.m_host_kind;
        m_opaque_path = url.m_opaque_path;
        m_port = url.m_port;
    }

    enum class Tail : uint8_t { FromPath, FromQuery, FromFragment };

    // Appends the old record's text from the given component on, moving the
    // offsets of the components that lie there.
    void append_tail(const Url& old, Tail tail)
    {
        const size_t from = tail == Tail::FromPath ? old.m_path_start
            : tail == Tail::FromQuery             ? old.m_query_start
                                                  : old.m_fragment_start;
        size_t shift = m_out.size();
        m_out.append(old.m_href, from, std::string::npos);
        auto moved = [&](size_t offset) { return offset - from + shift; };
        if (tail == Tail::FromPath)
            m_path_start = moved(old.m_path_start);
        if (old.m_has_query && old.m_query_start >= from)
            m_query_start = moved(old.m_query_start);
        if (old.m_has_fragment && old.m_fragment_start >= from)
            m_fragment_start = moved(old.m_fragment_start);
    }

    void begin_query()
    {
        m_query_start = m_out.size();
        m_out += '?';
    }
    void begin_fragment()
    {
        m_fragment_start = m_out.size();
        m_out += '#';
    }
    void start_host_at(size_t at)
    {
        m_username_end = m_host_start = m_host_end = at;
    }

    bool port_state_ran() const { return m_port_state_ran; }
    size_t host_start() const { return m_host_start; }
    size_t host_end() const { return m_host_end; }
    size_t path_start() const { return m_path_start; }
    void set_path_start(size_t at) { m_path_start = at; }
    void set_port(std::optional<uint16_t> port) { m_port = port; }
    void set_query_start(size_t at) { m_query_start = at; }

    Result<Ok, ParseErrorKind> finish(Url& url);

private:
    // Where the state machine takes over from the fast path.
    struct Handover {
        State state;
        size_t start;
    };
    std::optional<Handover> fast_path();

    bool is_special() const { return m_type != SchemeType::NotSpecial; }
    bool is_authority_end(int c) const
    {
        return c == k_eof || c == '/' || c == '?' || c == '#' || (c == '\\' && is_special());
    }
    // The byte classes that end an authority, a host or a port.
    uint8_t authority_end_classes() const
    {
        return k_slash | k_query_or_fragment | (is_special() ? k_backslash : 0);
    }
    bool includes_credentials() const { return m_host_start > m_scheme_end + 3; }

    void copy_scheme_from_base();
    void copy_authority_from_base();
    void append_base_path() { m_out.append(base_part(m_base->m_path_start, m_base->m_query_start)); }
    void append_base_query()
    {
        if (m_base->m_has_query) {
            m_query_start = m_out.size();
            m_out.append(base_part(m_base->m_query_start, m_base->m_fragment_start));
        }
    }
    std::string_view base_part(size_t from, size_t to) const
    {
        return std::string_view(m_base->m_href).substr(from, to - from);
    }
    void shorten_path();
    Result<Ok, ParseErrorKind> append_host(std::string_view input, HostFlavor flavor);

    std::string_view m_in;
    const Url* m_base;
    std::string& m_out;
    StateOverride m_override;

    SchemeType m_type { SchemeType::NotSpecial };
    size_t m_scheme_end { 0 };
    size_t m_username_end { 0 };
    size_t m_host_start { 0 };
    size_t m_host_end { 0 };
    size_t m_path_start { 0 };
    size_t m_query_start { k_none };
    size_t m_fragment_start { k_none };
    HostKind m_host_kind { HostKind::None };
    bool m_opaque_path { false };
    bool m_port_state_ran { false };
    std::optional<uint16_t> m_port;
};

void Machine::copy_scheme_from_base()
{
    m_out.assign(m_base->m_href, 0, m_base->m_scheme_end + 1);
    m_type = static_cast<SchemeType>(m_base->m_scheme_type);
    m_scheme_end = m_base->m_scheme_end;
    start_host_at(m_out.size());
    m_host_kind = HostKind::None;
    m_port.reset();
}

// The base's username, password, host and port: with the same scheme they
// sit at the same offsets.
void Machine::copy_authority_from_base()
{
    if (m_base->m_host_kind == HostKind::None)
        return;
    m_out.append(base_part(m_scheme_end + 1, m_base->m_path_start));
    m_username_end = m_base->m_username_end;
    m_host_start = m_base->m_host_start;
    m_host_end = m_base->m_host_end;
    m_host_kind = m_base->m_host_kind;
    m_port = m_base->m_port;
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void Machine::shorten_path()
{
    std::string_view path = std::string_view(m_out).substr(m_path_start);
    // 2. A file URL's lone drive letter stays.
    if (m_type == SchemeType::File && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1)))
        return;
    // 3. Remove the last segment, if any.
    if (!path.empty())
        m_out.resize(m_path_start + path.rfind('/'));
}

Result<Ok, ParseErrorKind> Machine::append_host(std::string_view input, HostFlavor flavor)
{
    auto kind = parse_host(input, flavor, m_out);
    if (!kind)
        return unexpected(kind.error());
    m_host_kind = *kind;
    m_host_end = m_out.size();
    return Ok {};
}

// Fast path: an already-clean special URL (a lower-case special scheme other
// than file, "//", a host of lower-case ASCII letters, digits, '-', '.' and
// '_' that does not end in a number, an optional port of plain digits, then a
// path, query and fragment with nothing to encode and no backslash or dot
// segment) serializes as itself, less a default port, with "/" for an empty
// path: the state machine would take each byte as it is. It is written at
// once with its offsets set. At the first byte that needs more, the state
// machine takes over at the start of the component that holds it, with what
// comes before it written as the machine would have written it. Every byte
// before that point is printable ASCII, so cleaning the input leaves those
// bytes, and their offsets, as they are.
std::optional<Machine::Handover> Machine::fast_path()
{
    const char* in = m_in.data();
    const size_t n = m_in.size();

    // The scheme and "//". A base does not matter here: with or without a
    // base of the same scheme, "//" leads to the authority.
    SchemeType type = SchemeType::NotSpecial;
    size_t colon = 0;
    if (n >= 6 && in[0] == 'h' && in[1] == 't' && in[2] == 't' && in[3] == 'p') {
        if (in[4] == ':') {
            type = SchemeType::Http;
            colon = 4;
        } else if (in[4] == 's' && in[5] == ':') {
            type = SchemeType::Https;
            colon = 5;
        }
    } else if (n >= 5 && in[0] == 'w' && in[1] == 's') {
        if (in[2] == ':') {
            type = SchemeType::Ws;
            colon = 2;
        } else if (in[2] == 's' && in[3] == ':') {
            type = SchemeType::Wss;
            colon = 3;
        }
    } else if (n >= 6 && in[0] == 'f' && in[1] == 't' && in[2] == 'p' && in[3] == ':') {
        type = SchemeType::Ftp;
        colon = 3;
    }
    if (type == SchemeType::NotSpecial || colon + 2 >= n || in[colon + 1] != '/' || in[colon + 2] != '/')
        return Handover { State::SchemeStart, 0 };
    const size_t host_start = colon + 3;
    auto write_scheme = [&] {
        m_out.assign(in, colon + 1);
        m_type = type;
        m_scheme_end = colon;
        start_host_at(colon + 1);
    };
    // The authority, from its start, when it holds anything else.
    auto authority = [&]() -> std::optional<Handover> {
        write_scheme();
        return Handover { State::SpecialAuthorityIgnoreSlashes, host_start };
    };

    // The host: a domain that domain to ASCII leaves as it is.
    size_t i = static_cast<size_t>(scan_run<Run::Host>(in, in + host_start, in + n) - in);
    const size_t host_end = i;
    if (host_end == host_start)
        return authority();
    // A last label (less one trailing dot) that starts with a digit may be a
    // number, which makes the host an IPv4 address; any other never is one.
    size_t label_end = in[host_end - 1] == '.' ? host_end - 1 : host_end;
    size_t label_start = label_end;
    while (label_start > host_start && in[label_start - 1] != '.')
        --label_start;
    if (label_start < label_end && plain(in[label_start], k_digit_byte))
        return authority();
    // The port: one to five digits, no leading zero, at most 65535.
    std::optional<uint16_t> port;
    if (i < n && in[i] == ':') {
        uint32_t value = 0;
        size_t d = i + 1;
        while (d < n && d < i + 6 && plain(in[d], k_digit_byte))
            value = value * 10 + static_cast<uint32_t>(in[d++] - '0');
        if (d == i + 1 || in[i + 1] == '0' || value > 65535)
            return authority();
        if (value != default_port(type))
            port = static_cast<uint16_t>(value);
        i = d;
    }
    // The authority ends here; a backslash, '@' or anything else is the
    // state machine's.
    if (i < n && in[i] != '/' && in[i] != '?' && in[i] != '#')
        return authority();
    const size_t authority_end = i;
    auto write_authority = [&] {
        m_out.assign(in, host_end);
        m_type = type;
        m_scheme_end = colon;
        m_username_end = m_host_start = host_start;
        m_host_end = host_end;
        m_host_kind = HostKind::Domain;
        if (port) {
            m_out.append(in + host_end, authority_end - host_end);
            m_port = port;
        }
        m_path_start = m_out.size();
    };

    // The path, in one run up to a segment that may be a dot segment, then
    // on after it when it is not one.
    if (i < n && in[i] == '/') {
        while (true) {
            i = static_cast<size_t>(scan_run<Run::Path>(in, in + i, in + n) - in);
            if (i == n || (in[i] != '.' && in[i] != '%'))
                break;
            size_t e = i;
            while (e < n && in[e] != '/' && in[e] != '\\' && in[e] != '?' && in[e] != '#')
                ++e;
            const std::string_view segment(in + i, e - i);
            if (is_single_dot(segment) || is_double_dot(segment)) {
                --i;
                break;
            }
            ++i;
        }
        if (i < n && in[i] != '?' && in[i] != '#') {
            // The state machine reads the segment that holds i again from its
            // start, after the '/' before it.
            const size_t slash = static_cast<size_t>(
                static_cast<const char*>(memrchr(in + authority_end, '/', i + 1 - authority_end)) - in);
            write_authority();
            m_out.append(in + authority_end, slash - authority_end);
            return Handover { State::Path, slash + 1 };
        }
    }
    const size_t path_end = i;
    // The serialization from the path on: the input's bytes, with "/" for an
    // empty path.
    const bool as_is = path_end != authority_end && (port || host_end == authority_end);
    auto write_through = [&](size_t end) {
        if (as_is) {
            // Fast path: without a default port to drop or a "/" to add, the
            // serialization is the input's bytes.
            m_out.assign(in, end);
            m_type = type;
            m_scheme_end = colon;
            m_username_end = m_host_start = host_start;
            m_host_end = host_end;
            m_host_kind = HostKind::Domain;
            m_port = port;
            m_path_start = authority_end;
            return;
        }
        write_authority();
        if (path_end == authority_end)
            m_out += '/';
        m_out.append(in + authority_end, end - authority_end);
    };
    auto out_offset = [&](size_t at) { return m_path_start + (path_end == authority_end ? 1 : 0) + (at - authority_end); };

    // The query.
    size_t query = k_none;
    if (i < n && in[i] == '?') {
        query = i;
        i = static_cast<size_t>(scan_run<Run::Query>(in, in + i + 1, in + n) - in);
        if (i < n && in[i] != '#') {
            write_through(query);
            begin_query();
            return Handover { State::Query, query + 1 };
        }
    }
    // The fragment.
    if (i < n) {
        const size_t fragment = i;
        i = static_cast<size_t>(scan_run<Run::Fragment>(in, in + i + 1, in + n) - in);
        write_through(fragment);
        if (query != k_none)
            m_query_start = out_offset(query);
        if (i < n) {
            begin_fragment();
            return Handover { State::Fragment, fragment + 1 };
        }
        begin_fragment();
        m_out.append(in + fragment + 1, n - fragment - 1);
        return std::nullopt;
    }
    write_through(n);
    if (query != k_none)
        m_query_start = out_offset(query);
    return std::nullopt;
}

Result<Outcome, ParseErrorKind> Machine::parse(std::string& cleaned)
{
    auto handover = fast_path();
    if (!handover)
        return Outcome::Finished;
    // 2-3. Tabs, newlines and ill-formed UTF-8 in what the state machine reads.
    if (needs_cleaning(m_in.substr(handover->start))) {
        clean_input(m_in, cleaned);
        m_in = cleaned;
    }
    return run(handover->state, handover->start);
}

Result<Outcome, ParseErrorKind> Machine::run(State state, size_t start)
{
    const ptrdiff_t n = static_cast<ptrdiff_t>(m_in.size());
    auto at = [&](ptrdiff_t i) -> int { return i < n ? static_cast<unsigned char>(m_in[static_cast<size_t>(i)]) : k_eof; };
    auto rest = [&](ptrdiff_t i) { return m_in.substr(static_cast<size_t>(i)); };

    // The host setter has set the host by the time its port fails, and the
    // record keeps that host.
    auto port_failure = [&]() -> Result<Outcome, ParseErrorKind> {
        if (m_override == StateOverride::Host)
            return Outcome::PortFailed;
        return unexpected(ParseErrorKind::InvalidPort);
    };

    for (ptrdiff_t p = static_cast<ptrdiff_t>(start);; ++p) {
        const int c = at(p);
        switch (state) {
        // https://url.spec.whatwg.org/#scheme-start-state
        case State::SchemeStart:
            // 1. An ASCII alpha starts a scheme.
            if (is_alpha(c)) {
                state = State::Scheme;
                --p;
            } else {
                // 2. Otherwise there is no scheme.
                state = State::NoScheme;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#scheme-state
        case State::Scheme: {
            // Fast path: scan the whole scheme at once; the buffer is the run
            // of scheme code points and only the code point after it matters.
            ptrdiff_t q = p;
            while (class_of(at(q)) & k_scheme_char)
                ++q;
            if (at(q) != ':') {
                // 3. Not a scheme: start over without one.
                state = State::NoScheme;
                p = -1;
                break;
            }
            // 2.2. The scheme, lower-cased.
            m_out.assign(m_in.substr(static_cast<size_t>(p), static_cast<size_t>(q - p)));
            for (char& ch : m_out)
                ch = to_lower(ch);
            m_scheme_end = m_out.size();
            m_type = scheme_type_of(m_out);
            m_out += ':';
            start_host_at(m_out.size());
            p = q;
            // 2.5-2.9. Where the scheme leads.
            if (m_type == SchemeType::File) {
                state = State::File;
            } else if (is_special() && m_base && m_base->scheme() == std::string_view(m_out).substr(0, m_scheme_end)) {
                state = State::SpecialRelativeOrAuthority;
            } else if (is_special()) {
                state = State::SpecialAuthoritySlashes;
            } else if (at(p + 1) == '/') {
                state = State::PathOrAuthority;
                ++p;
            } else {
                m_opaque_path = true;
                m_path_start = m_out.size();
                state = State::OpaquePath;
            }
            break;
        }

        // https://url.spec.whatwg.org/#no-scheme-state
        case State::NoScheme:
            // 1. Without a base, or with an opaque-path base and no fragment, it fails.
            if (!m_base)
                return unexpected(ParseErrorKind::RelativeUrlWithoutBase);
            if (m_base->m_opaque_path && c != '#')
                return unexpected(ParseErrorKind::RelativeUrlWithCannotBeABaseBase);
            if (m_base->m_opaque_path) {
                // 2. A fragment on an opaque-path base: the base with a new fragment.
                m_out.assign(m_base->m_href, 0, m_base->m_fragment_start);
                m_type = static_cast<SchemeType>(m_base->m_scheme_type);
                m_scheme_end = m_base->m_scheme_end;
                start_host_at(m_scheme_end + 1);
                m_path_start = m_base->m_path_start;
                m_opaque_path = true;
                if (m_base->m_has_query)
                    m_query_start = m_base->m_query_start;
                begin_fragment();
                state = State::Fragment;
            } else if (static_cast<SchemeType>(m_base->m_scheme_type) != SchemeType::File) {
                // 3. Relative to a base of another scheme than file.
                state = State::Relative;
                --p;
            } else {
                // 4. Relative to a file base.
                state = State::File;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#special-relative-or-authority-state
        case State::SpecialRelativeOrAuthority:
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#path-or-authority-state
        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                m_path_start = m_out.size();
                state = State::Path;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#relative-state
        case State::Relative:
            // 2. The base's scheme.
            copy_scheme_from_base();
            // 3-4. A slash leads to the relative slash state.
            if (c == '/' || (is_special() && c == '\\')) {
                state = State::RelativeSlash;
                break;
            }
            // 5. Everything up to the query from the base.
            copy_authority_from_base();
            m_path_start = m_out.size();
            append_base_path();
            if (c == '?') {
                // 5.1. A new query.
                begin_query();
                state = State::Query;
            } else if (c == '#') {
                // 5.2. The base's query and a new fragment.
                append_base_query();
                begin_fragment();
                state = State::Fragment;
            } else if (c != k_eof) {
                // 5.3. A path relative to the base's directory.
                shorten_path();
                state = State::Path;
                --p;
            } else {
                append_base_query();
            }
            break;

        // https://url.spec.whatwg.org/#relative-slash-state
        case State::RelativeSlash:
            if (is_special() && (c == '/' || c == '\\')) {
                // 1. Special URLs take any slash for the authority.
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                // 2. A second slash starts the authority.
                state = State::Authority;
            } else {
                // 3. The base's authority and an absolute path.
                copy_authority_from_base();
                m_path_start = m_out.size();
                state = State::Path;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#special-authority-slashes-state
        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(p + 1) == '/')
                ++p;
            else
                --p;
            break;

        // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#authority-state
        case State::Authority: {
            // Fast path: find the end of the authority and its last '@' at
            // once. Everything before that '@' is the user info, whose earlier
            // '@'s the userinfo set encodes as "%40", as the buffer prepending
            // does; the first ':' splits username and password.
            m_out += "//";
            const size_t userinfo_start = m_out.size();
            const uint8_t stop = authority_end_classes();
            ptrdiff_t q = p;
            while (q < n && !(k_class[static_cast<unsigned char>(m_in[static_cast<size_t>(q)])] & stop))
                ++q;
            const void* at_sign = q > p ? memrchr(m_in.data() + p, '@', static_cast<size_t>(q - p)) : nullptr;
            const ptrdiff_t last_at = at_sign ? static_cast<const char*>(at_sign) - m_in.data() : -1;
            m_username_end = userinfo_start;
            if (last_at >= 0) {
                std::string_view userinfo = m_in.substr(static_cast<size_t>(p), static_cast<size_t>(last_at - p));
                size_t colon = userinfo.find(':');
                append_percent_encoded(m_out, userinfo.substr(0, colon), EncodeSet::Userinfo);
                m_username_end = m_out.size();
                if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
                    m_out += ':';
                    append_percent_encoded(m_out, userinfo.substr(colon + 1), EncodeSet::Userinfo);
                }
                if (m_out.size() > userinfo_start)
                    m_out += '@';
                p = last_at + 1;
                // 2.1. An '@' with no host after it.
                if (p == q)
                    return unexpected(ParseErrorKind::EmptyHost);
            }
            m_host_start = m_host_end = m_out.size();
            state = State::Host;
            --p;
            break;
        }

        // https://url.spec.whatwg.org/#host-state
        case State::Host: {
            // 1. A file URL's host setter goes to the file host state.
            if (m_override != StateOverride::None && m_type == SchemeType::File) {
                state = State::FileHost;
                --p;
                break;
            }
            // Fast path: the buffer is the run up to a ':' outside brackets or
            // the end of the authority.
            const uint8_t stop = authority_end_classes();
            ptrdiff_t q = p;
            bool inside_brackets = false;
            while (q < n) {
                const unsigned char ch = static_cast<unsigned char>(m_in[static_cast<size_t>(q)]);
                if ((k_class[ch] & stop) || (ch == ':' && !inside_brackets))
                    break;
                if (ch == '[')
                    inside_brackets = true;
                else if (ch == ']')
                    inside_brackets = false;
                ++q;
            }
            std::string_view buffer = m_in.substr(static_cast<size_t>(p), static_cast<size_t>(q - p));
            const HostFlavor flavor = is_special() ? HostFlavor::Special : HostFlavor::Opaque;
            if (at(q) == ':') {
                // 2.1-2.2. A port needs a host, and the hostname setter takes none.
                if (buffer.empty())
                    return unexpected(ParseErrorKind::EmptyHost);
                if (m_override == StateOverride::Hostname)
                    return unexpected(ParseErrorKind::InvalidDomainCharacter);
                // 2.3-2.5.
                if (auto host = append_host(buffer, flavor); !host)
                    return unexpected(host.error());
                state = State::Port;
                p = q;
                break;
            }
            // 3.1. Special URLs need a host.
            if (is_special() && buffer.empty())
                return unexpected(ParseErrorKind::EmptyHost);
            // 3.2. A setter may not empty the host of a URL with credentials or a port.
            if (m_override != StateOverride::None && buffer.empty() && (includes_credentials() || m_port))
                return Outcome::Unchanged;
            // 3.3-3.5.
            if (auto host = append_host(buffer, flavor); !host)
                return unexpected(host.error());
            if (m_override != StateOverride::None)
                return Outcome::Finished;
            state = State::PathStart;
            p = q - 1;
            break;
        }

        // https://url.spec.whatwg.org/#port-state
        case State::Port: {
            // 1. Digits make the buffer.
            ptrdiff_t q = p;
            uint32_t value = 0;
            while (class_of(at(q)) & k_digit) {
                value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(at(q) - '0'), 65536);
                ++q;
            }
            // 2. At the end of the authority, or anywhere for a setter.
            if (is_authority_end(at(q)) || m_override != StateOverride::None) {
                if (q > p) {
                    // 2.1-2.3. Too large fails; the scheme's default is no port.
                    if (value > 65535)
                        return port_failure();
                    m_port_state_ran = true;
                    auto default_value = default_port(m_type);
                    if (default_value && *default_value == value) {
                        m_port.reset();
                    } else {
                        m_port = static_cast<uint16_t>(value);
                        m_out += ':';
                        m_out += std::to_string(value);
                    }
                    // 2.4.
                    if (m_override != StateOverride::None)
                        return Outcome::Finished;
                }
                // 2.5. A setter needs a number.
                if (m_override != StateOverride::None)
                    return port_failure();
                state = State::PathStart;
                p = q - 1;
                break;
            }
            // 3. Anything else fails.
            return unexpected(ParseErrorKind::InvalidPort);
        }

        // https://url.spec.whatwg.org/#file-state
        case State::File:
            // 1-2. Scheme "file" and an empty host.
            m_out.assign("file:");
            m_scheme_end = 4;
            m_type = SchemeType::File;
            m_out += "//";
            start_host_at(m_out.size());
            m_host_kind = HostKind::Empty;
            m_port.reset();
            if (c == '/' || c == '\\') {
                // 3.
                state = State::FileSlash;
            } else if (m_base && static_cast<SchemeType>(m_base->m_scheme_type) == SchemeType::File) {
                // 4.1. The base's host, path and query.
                // Both are file URLs: the scheme ends at the same offset.
                m_out.resize(m_scheme_end + 1);
                copy_authority_from_base();
                m_path_start = m_out.size();
                if (c == '?') {
                    // 4.2. A new query.
                    append_base_path();
                    begin_query();
                    state = State::Query;
                } else if (c == '#') {
                    // 4.3. A new fragment.
                    append_base_path();
                    append_base_query();
                    begin_fragment();
                    state = State::Fragment;
                } else if (c != k_eof) {
                    // 4.4. A relative path; a drive letter replaces the base's path.
                    if (!starts_with_windows_drive_letter(rest(p))) {
                        append_base_path();
                        shorten_path();
                    }
                    state = State::Path;
                    --p;
                } else {
                    append_base_path();
                    append_base_query();
                }
            } else {
                // 5.
                m_path_start = m_out.size();
                state = State::Path;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#file-slash-state
        case State::FileSlash:
            if (c == '/' || c == '\\') {
                // 1.
                state = State::FileHost;
            } else {
                // 2.1. The base's host, and its drive letter unless the input has one.
                if (m_base && static_cast<SchemeType>(m_base->m_scheme_type) == SchemeType::File) {
                    m_out.resize(m_scheme_end + 1);
                    copy_authority_from_base();
                    m_path_start = m_out.size();
                    std::string_view base_path = base_part(m_base->m_path_start, m_base->m_query_start);
                    if (!starts_with_windows_drive_letter(rest(p)) && base_path.size() >= 3
                        && is_normalized_windows_drive_letter(base_path.substr(1, 2))
                        && (base_path.size() == 3 || base_path[3] == '/'))
                        m_out.append(base_path.substr(0, 3));
                } else {
                    m_path_start = m_out.size();
                }
                // 2.2.
                state = State::Path;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#file-host-state
        case State::FileHost: {
            ptrdiff_t q = p;
            while (!(at(q) == k_eof || at(q) == '/' || at(q) == '\\' || at(q) == '?' || at(q) == '#'))
                ++q;
            std::string_view buffer = m_in.substr(static_cast<size_t>(p), static_cast<size_t>(q - p));
            if (m_override == StateOverride::None && is_windows_drive_letter(buffer)) {
                // 1.1. A drive letter is the path's first segment, not a host;
                // the path state reads it again from its start.
                m_path_start = m_out.size();
                state = State::Path;
                --p;
                break;
            }
            if (!buffer.empty()) {
                // 1.3. A host; "localhost" is the empty host.
                if (auto host = append_host(buffer, HostFlavor::Special); !host)
                    return unexpected(host.error());
                if (std::string_view(m_out).substr(m_host_start) == "localhost") {
                    m_out.resize(m_host_start);
                    m_host_end = m_host_start;
                    m_host_kind = HostKind::Empty;
                }
            } else {
                // 1.2. An empty host.
                m_host_kind = HostKind::Empty;
                m_host_end = m_host_start;
            }
            if (m_override != StateOverride::None)
                return Outcome::Finished;
            state = State::PathStart;
            p = q - 1;
            break;
        }

        // https://url.spec.whatwg.org/#path-start-state
        case State::PathStart:
            m_path_start = m_out.size();
            if (is_special()) {
                // 1.
                state = State::Path;
                if (c != '/' && c != '\\')
                    --p;
            } else if (m_override == StateOverride::None && c == '?') {
                // 2.
                begin_query();
                state = State::Query;
            } else if (m_override == StateOverride::None && c == '#') {
                // 3.
                begin_fragment();
                state = State::Fragment;
            } else if (c != k_eof) {
                // 4.
                state = State::Path;
                if (c != '/')
                    --p;
            } else if (m_override != StateOverride::None && m_host_kind == HostKind::None) {
                // 5.
                m_out += '/';
            }
            break;

        // https://url.spec.whatwg.org/#path-state
        case State::Path: {
            // Fast path: one run of this case reads a whole segment, which
            // is the buffer, encoding it as it goes.
            m_out += '/';
            const size_t segment_start = m_out.size();
            const uint8_t stop = k_slash | (is_special() ? k_backslash : 0)
                | (m_override == StateOverride::None ? k_query_or_fragment : 0);
            ptrdiff_t q = p;
            while (q < n && !(k_class[static_cast<unsigned char>(m_in[static_cast<size_t>(q)])] & stop))
                ++q;
            append_percent_encoded(m_out, m_in.substr(static_cast<size_t>(p), static_cast<size_t>(q - p)), EncodeSet::Path);
            p = q;
            const int end = at(p);
            const bool slash = end == '/' || (is_special() && end == '\\');
            std::string_view segment = std::string_view(m_out).substr(segment_start);
            if (is_double_dot(segment)) {
                // 1.2. ".." removes itself and the segment before it.
                m_out.resize(segment_start - 1);
                shorten_path();
                if (!slash)
                    m_out += '/';
            } else if (is_single_dot(segment)) {
                // 1.3. "." removes itself.
                m_out.resize(segment_start - 1);
                if (!slash)
                    m_out += '/';
            } else if (m_type == SchemeType::File && segment_start - 1 == m_path_start
                && is_windows_drive_letter(segment)) {
                // 1.4.1. A file URL's first segment drive letter takes ':'.
                m_out[segment_start + 1] = ':';
            }
            // 1.6-1.7.
            if (end == '?') {
                begin_query();
                state = State::Query;
            } else if (end == '#') {
                begin_fragment();
                state = State::Fragment;
            }
            break;
        }

        // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
        case State::OpaquePath: {
            // Fast path: the path runs to the first '?' or '#' and is encoded
            // with the C0 control set in one go.
            ptrdiff_t q = p;
            while (q < n && m_in[static_cast<size_t>(q)] != '?' && m_in[static_cast<size_t>(q)] != '#')
                ++q;
            append_percent_encoded(m_out, m_in.substr(static_cast<size_t>(p), static_cast<size_t>(q - p)),
                EncodeSet::C0Control);
            p = q;
            if (q < n) {
                // 3. A space right before a query or fragment is encoded, so
                // that removing them later keeps it.
                if (q > 0 && m_in[static_cast<size_t>(q - 1)] == ' ') {
                    m_out.pop_back();
                    m_out += "%20";
                }
                if (m_in[static_cast<size_t>(q)] == '?') {
                    // 1. A query.
                    begin_query();
                    state = State::Query;
                } else {
                    // 2. A fragment.
                    begin_fragment();
                    state = State::Fragment;
                }
            }
            break;
        }

        // https://url.spec.whatwg.org/#query-state
        case State::Query: {
            // 2.1. Special URLs also encode '\''.
            const EncodeSet set = is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
            size_t end = m_override == StateOverride::None ? m_in.find('#', static_cast<size_t>(p)) : std::string_view::npos;
            if (end == std::string_view::npos)
                end = m_in.size();
            append_percent_encoded(m_out, m_in.substr(static_cast<size_t>(p), end - static_cast<size_t>(p)), set);
            p = static_cast<ptrdiff_t>(end);
            if (p < n) {
                // 2.4. A fragment.
                begin_fragment();
                state = State::Fragment;
            }
            break;
        }

        // https://url.spec.whatwg.org/#fragment-state
        case State::Fragment:
            append_percent_encoded(m_out, rest(p), EncodeSet::Fragment);
            p = n;
            break;
        }

        if (p >= n)
            break;
    }
    return Outcome::Finished;
}

Result<Ok, ParseErrorKind> Machine::finish(Url& url)
{
    // A path that starts with an empty segment would read as an authority
    // without a host in between; the serializer writes "/." before it.
    size_t path_end = m_query_start != k_none ? m_query_start : (m_fragment_start != k_none ? m_fragment_start : m_out.size());
    if (m_host_kind == HostKind::None && !m_opaque_path && m_path_start == m_scheme_end + 1
        && path_end - m_path_start >= 2 && m_out[m_path_start] == '/' && m_out[m_path_start + 1] == '/') {
        m_out.insert(m_path_start, "/.");
        m_path_start += 2;
        if (m_query_start != k_none)
            m_query_start += 2;
        if (m_fragment_start != k_none)
            m_fragment_start += 2;
    }
    if (m_out.size() > std::numeric_limits<uint32_t>::max() - 1)
        return unexpected(ParseErrorKind::Overflow);
    url.m_has_fragment = m_fragment_start != k_none;
    url.m_fragment_start = static_cast<uint32_t>(url.m_has_fragment ? m_fragment_start : m_out.size());
    url.m_has_query = m_query_start != k_none;
    url.m_query_start = static_cast<uint32_t>(url.m_has_query ? m_query_start : url.m_fragment_start);
    url.m_scheme_end = static_cast<uint32_t>(m_scheme_end);
    url.m_username_end = static_cast<uint32_t>(m_username_end);
    url.m_host_start = static_cast<uint32_t>(m_host_start);
    url.m_host_end = static_cast<uint32_t>(m_host_end);
    url.m_path_start = static_cast<uint32_t>(m_path_start);
    url.m_host_kind = m_host_kind;
    url.m_scheme_type = static_cast<uint8_t>(m_type);
    url.m_opaque_path = m_opaque_path;
    url.m_port = m_port;
    return Ok {};
}

namespace {

// Leading and trailing C0 controls and spaces.
std::string_view trim_c0_and_space(std::string_view input)
{
    size_t start = 0;
    size_t end = input.size();
    while (start < end && static_cast<unsigned char>(input[start]) <= 0x20)
        ++start;
    while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20)
        --end;
    return input.substr(start, end - start);
}

} // namespace

SchemeType scheme_type_of(std::string_view scheme)
{
    for (const SpecialScheme& special : special_schemes) {
        if (special.name == scheme)
            return special.type;
    }
    return SchemeType::NotSpecial;
}

// https://url.spec.whatwg.org/#default-port
std::optional<uint16_t> default_port(SchemeType type)
{
    for (const SpecialScheme& special : special_schemes) {
        if (special.type == type)
            return special.default_port;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser
Result<Url, ParseError> UrlParser::parse(std::string_view input, const Url* base)
{
    if (input.size() > std::numeric_limits<uint32_t>::max() - 1)
        return unexpected(ParseError { ParseErrorKind::Overflow });
    // 1. Trim C0 controls and spaces; 2-3. remove tabs and newlines.
    std::string_view trimmed = trim_c0_and_space(input);
    Url url;
    // One allocation: most URLs fit in their input's length plus the base's.
    url.m_href.reserve(trimmed.size() + (base ? base->m_href.size() : 0) + 1);
    Machine machine(trimmed, base, url.m_href, StateOverride::None);
    std::string cleaned;
    auto outcome = machine.parse(cleaned);
    if (!outcome)
        return unexpected(ParseError { outcome.error() });
    if (auto done = machine.finish(url); !done)
        return unexpected(ParseError { done.error() });
    return url;
}

OverrideOutcome UrlParser::run_override(Url& url, std::string_view input, StateOverride state_override)
{
    if (input.size() > std::numeric_limits<uint32_t>::max() - 1)
        return OverrideOutcome::Failed;
    std::string cleaned;
    if (clean_input(input, cleaned))
        input = cleaned;
    const std::string& href = url.m_href;
    const bool has_host = url.m_host_kind != HostKind::None;
    Url changed;
    std::string& out = changed.m_href;
    out.reserve(href.size() + input.size() + 3);
    Machine machine(input, nullptr, out, state_override);
    machine.load(url, static_cast<SchemeType>(url.m_scheme_type));
    State start = State::Query;
    switch (state_override) {
    case StateOverride::Host:
    case StateOverride::Hostname:
        if (has_host) {
            out.assign(href, 0, url.m_host_start);
        } else {
            out.assign(href, 0, url.m_scheme_end + 1u);
            out += "//";
            machine.start_host_at(out.size());
        }
        start = State::Host;
        break;
    case StateOverride::Port:
        out.assign(href, 0, url.m_host_end);
        start = State::Port;
        break;
    case StateOverride::PathStart:
        out.assign(href, 0, has_host ? url.m_path_start : url.m_scheme_end + 1u);
        start = State::PathStart;
        break;
    case StateOverride::Query:
        out.assign(href, 0, url.m_query_start);
        machine.begin_query();
        start = State::Query;
        break;
    case StateOverride::Fragment:
        out.assign(href, 0, url.m_fragment_start);
        if (url.m_has_query)
            machine.set_query_start(url.m_query_start);
        machine.begin_fragment();
        start = State::Fragment;
        break;
    case StateOverride::None:
        return OverrideOutcome::Failed;
    }
    auto outcome = machine.run(start);
    if (!outcome)
        return OverrideOutcome::Failed;
    if (*outcome == Outcome::Unchanged)
        return OverrideOutcome::Unchanged;
    const bool port_failed = *outcome == Outcome::PortFailed;
    if (port_failed)
        out.resize(machine.host_end());
    switch (state_override) {
    case StateOverride::Host:
    case StateOverride::Hostname:
        // The port stays unless the input gave one.
        if (!machine.port_state_ran() && url.m_port) {
            machine.set_port(url.m_port);
            out.append(href, url.m_host_end, url.m_path_start - url.m_host_end);
        }
        machine.append_tail(url, Machine::Tail::FromPath);
        break;
    case StateOverride::Port:
        machine.append_tail(url, Machine::Tail::FromPath);
        break;
    case StateOverride::PathStart:
        machine.append_tail(url, Machine::Tail::FromQuery);
        break;
    case StateOverride::Query:
        machine.append_tail(url, Machine::Tail::FromFragment);
        break;
    case StateOverride::Fragment:
    case StateOverride::None:
        break;
    }
    if (!machine.finish(changed))
        return OverrideOutcome::Failed;
    url = std::move(changed);
    return port_failed ? OverrideOutcome::FailedAfterChange : OverrideOutcome::Changed;
}

} // namespace tamsy::url::detail
