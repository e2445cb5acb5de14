// The parser of the regular-expression groups of URL patterns.

#include "platform/url/url_pattern_regex_parser.h"

#include "platform/url/percent_encoding.h"
#include "platform/url/utf8.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tamsy::url::pattern_detail {

namespace {

// ECMAScript regular expressions with the unicode-sets flag, the subset that
// a non-backtracking machine can run.
class RegexpParser {
public:
    RegexpParser(std::string_view source, IgnoreCase ignore_case)
        : m_source(source)
        , m_ignore_case(ignore_case)
    {
    }

    // Parses the whole source as one disjunction. Any failure below has already stored its message
    // in m_error, which becomes the returned error.
    Result<Node, PatternError> parse()
    {
        Node root;
        if (!parse_disjunction(root))
            return unexpected(PatternError { std::move(m_error) });
        // parse_disjunction stops only at the end of input or at a ')' it did not open. So
        // leftover input here always begins with an unbalanced ')'.
        if (!at_end()) {
            // Only an unbalanced ')' stops the top level early.
            return unexpected(PatternError { "invalid regular expression: unmatched ')'" });
        }
        // The root is the disjunction itself, with no capture wrapper around it.
        return root;
    }

private:
    bool at_end() const { return m_pos >= m_source.size(); }
    char peek(size_t ahead = 0) const
    {
        // Past the end this returns '\0'. Every comparison against a real syntax character then
        // fails, so callers need no bounds check of their own.
        return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
    }
    bool accept(char c)
    {
        if (!at_end() && m_source[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Only the first message is kept, because outer callers may call fail again while unwinding.
    // It always returns false so callers can write "return fail(...)".
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = "invalid regular expression: " + message;
        return false;
    }

    bool parse_disjunction(Node& out)
    {
        // m_depth is shared with parse_class, so nested groups and classes together are limited to
        // 200 levels. That bounds the recursion on input such as many '(' in a row.
        if (++m_depth > 200)
            return fail("groups nested too deeply");
        std::vector<Node> alternatives;
        do {
            Node alternative;
            if (!parse_alternative(alternative))
                return false;
            alternatives.push_back(std::move(alternative));
        } while (accept('|'));
        // The depth is restored only on success. A failure aborts the whole parse, so the counter
        // is never read again.
        --m_depth;
        // A single alternative is returned unwrapped. "a|b" becomes an Alternation node with two
        // children, while "ab" stays a single concatenation.
        if (alternatives.size() == 1) {
            out = std::move(alternatives.front());
        } else {
            out = Node {};
            out.kind = Node::Kind::Alternation;
            out.children = std::move(alternatives);
        }
        return true;
    }

    bool parse_alternative(Node& out)
    {
        std::vector<Node> terms;
        // '|' and ')' are left in place for parse_disjunction and parse_group to consume. An empty
        // alternative, as in "a|", yields a concatenation of no terms.
        while (!at_end() && peek() != '|' && peek() != ')') {
            Node term;
            if (!parse_term(term))
                return false;
            terms.push_back(std::move(term));
        }
        out = make_concat(std::move(terms));
        return true;
    }

    static Node assertion(Node::Kind kind)
    {
        Node n;
        n.kind = kind;
        return n;
    }

    bool parse_term(Node& out)
    {
        char c = peek();
        // Assertions take no quantifier under the unicode flags.
        if (c == '^') {
            ++m_pos;
            out = assertion(Node::Kind::InputStart);
            return true;
        }
        if (c == '$') {
            ++m_pos;
            out = assertion(Node::Kind::InputEnd);
            return true;
        }
        // '\b' is tested here, before parse_atom, so outside a class it is a word boundary. Inside
        // a class, parse_character_escape reads it as backspace instead.
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            out = assertion(peek(1) == 'b' ? Node::Kind::WordBoundary : Node::Kind::NotWordBoundary);
            m_pos += 2;
            return true;
        }
        // Only atoms can take a quantifier. The assertions above return before parse_quantifier is
        // ever reached.
        if (!parse_atom(out))
            return false;
        return parse_quantifier(out);
    }

    bool parse_atom(Node& out)
    {
        char c = peek();
        switch (c) {
        case '(':
            return parse_group(out);
        case '.':
            ++m_pos;
            out = make_set(dot_set());
            return true;
        case '[': {
            ++m_pos;
            ByteSet set;
            if (!parse_class(set))
                return false;
            out = make_set(set);
            return true;
        }
        case '*':
        case '+':
        case '?':
            return fail("nothing to repeat");
        case '{':
        case '}':
            return fail("lone quantifier brackets");
        case ']':
            return fail("lone ']'");
        case '\\': {
            ++m_pos;
            return parse_atom_escape(out);
        }
        default:
            ++m_pos;
            // Any other byte is taken as a literal, and case folding is applied when m_ignore_case
            // is Yes.
            out = make_byte(static_cast<uint8_t>(c), m_ignore_case);
            return true;
        }
    }

    bool parse_group(Node& out)
    {
        ++m_pos; // '('
        if (accept('?')) {
            // "(?:" adds nothing, so it falls through to the same body parse as a plain "(".
            if (accept(':')) {
                // non-capturing
            } else if (peek() == '=' || peek() == '!' || (peek() == '<' && (peek(1) == '=' || peek(1) == '!'))) {
                return fail("lookaround assertions are not supported");
            } else if (accept('<')) {
                if (!parse_group_name())
                    return false;
            } else if (peek() == '-' || is_ascii_alpha(static_cast<uint8_t>(peek()))) {
                return fail("modifier groups are not supported");
            } else {
                return fail("invalid group");
            }
        }
        // Plain, non-capturing and named groups all end here, and each yields only its body. No
        // node records the group.
        Node body;
        if (!parse_disjunction(body))
            return false;
        if (!accept(')'))
            return fail("unterminated group");
        // Groups inside a pattern's own group never report a value.
        out = std::move(body);
        return true;
    }

    bool parse_group_name()
    {
        // The loop stops at '>' or at the first byte that cannot appear in a name. Digits are
        // allowed anywhere except the first position.
        size_t start = m_pos;
        while (!at_end() && peek() != '>') {
            auto c = static_cast<uint8_t>(peek());
            bool ok = is_ascii_alpha(c) || c == '_' || c == '$' || (m_pos > start && c >= '0' && c <= '9');
            if (!ok)
                return fail("invalid capture group name");
            ++m_pos;
        }
        if (m_pos == start || !accept('>'))
            return fail("invalid capture group name");
        // After accept('>'), m_pos is one past '>'. For "(?<id>" with start at 'i', m_pos is
        // start+3, so the length is 3-1 = 2, giving "id".
        std::string name(m_source.substr(start, m_pos - 1 - start));
        // Names must be unique across the whole source, because m_group_names lives as long as the
        // parser.
        if (std::find(m_group_names.begin(), m_group_names.end(), name) != m_group_names.end())
            return fail("duplicate capture group name");
        m_group_names.push_back(std::move(name));
        return true;
    }

    bool parse_decimal(uint32_t& value)
    {
        size_t start = m_pos;
        uint64_t v = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            // The value is clamped at unbounded-1. Very long digit runs therefore never overflow,
            // and an explicit number can never be mistaken for the unbounded marker.
            v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(peek() - '0'), unbounded - 1);
            ++m_pos;
        }
        // Reports success only if at least one digit was consumed. The value written for an empty
        // run is 0.
        value = static_cast<uint32_t>(v);
        return m_pos > start;
    }

    bool parse_quantifier(Node& atom)
    {
        uint32_t min = 0;
        uint32_t max = 0;
        char c = peek();
        if (c == '*') {
            ++m_pos;
            max = unbounded;
        } else if (c == '+') {
            ++m_pos;
            min = 1;
            max = unbounded;
        } else if (c == '?') {
            ++m_pos;
            max = 1;
        } else if (c == '{') {
            // Forms accepted: "{n}" gives min = max = n, "{n,}" gives max = unbounded, and "{n,m}"
            // gives both bounds. A '{' with no digits after it is an error, not a literal.
            ++m_pos;
            if (!parse_decimal(min))
                return fail("incomplete quantifier");
            max = min;
            if (accept(',')) {
                if (!parse_decimal(max))
                    max = unbounded;
            }
            if (!accept('}'))
                return fail("incomplete quantifier");
            // For example, "{3,2}" is rejected here.
            if (max < min)
                return fail("numbers out of order in {} quantifier");
        } else {
            // Without a quantifier the atom is returned untouched.
            return true;
        }
        // A trailing '?' makes the repeat lazy. "a+?" gives min 1, max unbounded, greedy false.
        bool greedy = !accept('?');
        atom = make_repeat(std::move(atom), min, max, greedy);
        return true;
    }

    static bool is_syntax_character(char c)
    {
        // These characters may be escaped to stand for themselves in both atoms and classes.
        return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
    }

    static int hex_value(char c) { return detail::hex_value(static_cast<unsigned char>(c)); }

    // Reads exactly the given number of hex digits. On failure m_pos may have moved partway, so
    // callers must fail rather than retry.
    bool parse_hex(size_t digits, uint32_t& value)
    {
        value = 0;
        for (size_t i = 0; i < digits; ++i) {
            int h = hex_value(peek());
            if (h < 0)
                return false;
            value = value * 16 + static_cast<uint32_t>(h);
            ++m_pos;
        }
        return true;
    }

    // \u escapes: four digits (pairing surrogates) or {digits}.
    bool parse_unicode_escape(uint32_t& cp)
    {
        if (accept('{')) {
            size_t start = m_pos;
            cp = 0;
            while (hex_value(peek()) >= 0) {
                cp = cp * 16 + static_cast<uint32_t>(hex_value(peek()));
                // The range is checked after each digit. This rejects values above U+10FFFF and
                // keeps cp from overflowing on long digit runs.
                if (cp > 0x10FFFF)
                    return fail("invalid Unicode escape");
                ++m_pos;
            }
            if (m_pos == start || !accept('}'))
                return fail("invalid Unicode escape");
            return true;
        }
        if (!parse_hex(4, cp))
            return fail("invalid Unicode escape");
        if (cp >= 0xD800 && cp <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            size_t save = m_pos;
            m_pos += 2;
            uint32_t low = 0;
            if (parse_hex(4, low) && low >= 0xDC00 && low <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
                m_pos = save;
        }
        return true;
    }

    enum class EscapeContext : uint8_t { Atom, Class };

    // The escapes that stand for one character; the caller has taken the
    // backslash. Returns false with an error for anything else.
    bool parse_character_escape(uint32_t& cp, EscapeContext context)
    {
        if (at_end())
            return fail("\\ at end of pattern");
        char c = peek();
        // The escape letter is consumed before the switch, so every case reads from the character
        // after it.
        ++m_pos;
        switch (c) {
        case 'f':
            cp = '\f';
            return true;
        case 'n':
            cp = '\n';
            return true;
        case 'r':
            cp = '\r';
            return true;
        case 't':
            cp = '\t';
            return true;
        case 'v':
            cp = '\v';
            return true;
        case 'c':
            if (is_ascii_alpha(static_cast<uint8_t>(peek()))) {
                // The letter's byte modulo 32 gives a control character. "\cJ" is 0x4A % 32 = 10,
                // which is '\n'.
                cp = static_cast<uint32_t>(peek()) % 32;
                ++m_pos;
                return true;
            }
            return fail("invalid Unicode escape");
        case '0':
            // "\0" is NUL only when no digit follows; "\01" is rejected here.
            if (peek() >= '0' && peek() <= '9')
                return fail("invalid decimal escape");
            cp = 0;
            return true;
        case 'x':
            if (!parse_hex(2, cp))
                return fail("invalid escape");
            return true;
        case 'u':
            return parse_unicode_escape(cp);
        default:
            break;
        }
        if (c >= '1' && c <= '9')
            return fail("backreferences are not supported");
        if (c == 'k')
            return fail("backreferences are not supported");
        if (c == 'p' || c == 'P')
            return fail("Unicode property escapes are not supported");
        if (is_syntax_character(c)) {
            cp = static_cast<uint8_t>(c);
            return true;
        }
        // These escapes are valid only inside a class: '\b' as backspace, the class punctuators as
        // themselves, and '\q' which is rejected.
        if (context == EscapeContext::Class) {
            if (c == 'b') {
                cp = '\b';
                return true;
            }
            if (std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos) {
                cp = static_cast<uint8_t>(c);
                return true;
            }
            if (c == 'q')
                return fail("class string disjunctions are not supported");
        }
        return fail("invalid escape");
    }

    // \d \D \s \S \w \W; false when the next escape is none of them.
    bool class_escape_set(char c, ByteSet& set)
    {
        ByteSet s;
        switch (c) {
        case 'd':
        case 'D':
            s.add_range('0', '9');
            break;
        case 's':
        case 'S':
            // '\s' here covers only ASCII whitespace: tab through carriage return (9 to 13) and
            // space.
            s.add_range('\t', '\r');
            s.add(' ');
            break;
        case 'w':
        case 'W':
            s.add_range('a', 'z');
            s.add_range('A', 'Z');
            s.add_range('0', '9');
            s.add('_');
            break;
        default:
            return false;
        }
        // The uppercase forms are the complement of the lowercase set, taken over every byte
        // value.
        if (c == 'D' || c == 'S' || c == 'W')
            s.complement();
        set = s;
        return true;
    }

    void code_point_node(uint32_t cp, Node& out)
    {
        std::string utf8;
        detail::append_utf8(utf8, cp);
        // A one-byte UTF-8 encoding becomes a byte node that can fold case. Longer encodings
        // become a literal byte string that always matches case-sensitively.
        out = utf8.size() == 1 ? make_byte(static_cast<uint8_t>(utf8[0]), m_ignore_case)
                               : make_literal(utf8, IgnoreCase::No);
    }

    bool parse_atom_escape(Node& out)
    {
        if (at_end())
            return fail("\\ at end of pattern");
        ByteSet set;
        if (class_escape_set(peek(), set)) {
            ++m_pos;
            // Case folding applies only to the atom form. Inside a class, folding is applied once,
            // to the whole class, in parse_class.
            if (m_ignore_case == IgnoreCase::Yes)
                set.add_other_case();
            out = make_set(set);
            return true;
        }
        // "\-" is valid only inside a class. Outside one it is rejected before any other escape is
        // tried.
        if (peek() == '-')
            return fail("invalid escape");
        uint32_t cp = 0;
        if (!parse_character_escape(cp, EscapeContext::Atom))
            return false;
        code_point_node(cp, out);
        return true;
    }

    // One member of a class: a nested class, a class escape or a character.
    // single is set when it was one character, which may start a range.
    bool parse_class_operand(ByteSet& set, std::optional<uint32_t>& single)
    {
        // Both outputs are reset first, so a caller reusing them never sees a previous operand's
        // value.
        single.reset();
        set = ByteSet {};
        if (at_end())
            return fail("unterminated character class");
        char c = peek();
        if (c == '[') {
            ++m_pos;
            return parse_class(set);
        }
        uint32_t cp = 0;
        if (c == '\\') {
            ++m_pos;
            // A class escape such as '\d' leaves single empty, so it can never start or end a
            // range.
            if (class_escape_set(peek(), set)) {
                ++m_pos;
                return true;
            }
            if (!parse_character_escape(cp, EscapeContext::Class))
                return false;
        } else {
            // These characters must be escaped inside a class.
            if (std::string_view("()[]{}/-|").find(c) != std::string_view::npos)
                return fail("invalid character in character class");
            // A doubled punctuator such as "!!" is reserved syntax and is rejected, not read as
            // two characters.
            if (std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos && peek(1) == c)
                return fail("invalid set operation in character class");
            cp = static_cast<uint8_t>(c);
            ++m_pos;
        }
        single = cp;
        add_code_point(set, cp);
        return true;
    }

    static void add_code_point(ByteSet& set, uint32_t cp)
    {
        // A single non-ASCII character cannot be told apart byte by byte;
        // URL components never hold one unencoded.
        if (cp < 0x80)
            set.add(static_cast<uint8_t>(cp));
    }

    bool starts_with(std::string_view s) const { return m_source.substr(m_pos).starts_with(s); }

    // After '['. Unions with ranges, or one kind of set operation (&& or --).
    bool parse_class(ByteSet& out)
    {
        if (++m_depth > 200)
            return fail("classes nested too deeply");
        // With no operands, "[]" is the empty set and "[^]" its complement, which matches any
        // byte.
        bool negate = accept('^');
        ByteSet result;
        if (peek() != ']') {
            std::optional<uint32_t> single;
            if (!parse_class_operand(result, single))
                return false;
            // The first operator seen fixes the mode. "[\w&&\d]" intersects to the digits, while
            // "[a-c&&b]" takes the union path and fails at "&&". Ranges are never parsed in
            // operator mode.
            if (starts_with("&&") || starts_with("--")) {
                bool intersect = starts_with("&&");
                std::string_view op = intersect ? "&&" : "--";
                while (starts_with(op)) {
                    m_pos += 2;
                    // Rejects "&&&", so a third '&' is not silently read as an operand.
                    if (intersect && peek() == '&')
                        return fail("invalid set operation in character class");
                    ByteSet rhs;
                    if (!parse_class_operand(rhs, single))
                        return false;
                    if (intersect)
                        result.intersect(rhs);
                    else
                        result.subtract(rhs);
                }
                if (peek() != ']')
                    return fail("invalid set operation in character class");
            } else {
                if (!parse_range_tail(result, single))
                    return false;
                while (!at_end() && peek() != ']') {
                    if (starts_with("&&") || starts_with("--"))
                        return fail("invalid set operation in character class");
                    ByteSet member;
                    if (!parse_class_operand(member, single))
                        return false;
                    if (!parse_range_tail(member, single))
                        return false;
                    result.unite(member);
                }
            }
        }
        if (!accept(']'))
            return fail("unterminated character class");
        // Case folding runs before negation. "[^a]" with ignore case therefore excludes both 'a'
        // and 'A'.
        if (m_ignore_case == IgnoreCase::Yes)
            result.add_other_case();
        if (negate)
            result.complement();
        --m_depth;
        out = result;
        return true;
    }

    // "a-z" after its first character has been read into set.
    bool parse_range_tail(ByteSet& set, const std::optional<uint32_t>& first)
    {
        // No range is read when the first operand was not a single character, or when "--"
        // follows, since that is a subtraction.
        if (!first || peek() != '-' || peek(1) == '-')
            return true;
        ++m_pos;
        // The end operand is parsed only for its code point. Its set is not used, because the
        // range is added from the two endpoints.
        ByteSet ignored;
        std::optional<uint32_t> last;
        if (!parse_class_operand(ignored, last))
            return false;
        if (!last)
            return fail("invalid character class range");
        if (*last < *first)
            return fail("range out of order in character class");
        if (*first < 0x80)
            set.add_range(static_cast<uint8_t>(*first), static_cast<uint8_t>(std::min<uint32_t>(*last, 0x7F)));
        return true;
    }

    std::string_view m_source;
    IgnoreCase m_ignore_case;
    // A byte offset into m_source. All scanning moves it forward, except the surrogate-pair
    // lookahead, which may restore it.
    size_t m_pos { 0 };
    unsigned m_depth { 0 };
    std::vector<std::string> m_group_names;
    std::string m_error;
};

} // namespace

// A new parser is built for each call, so group names, depth and error state never carry over
// between sources.
Result<Node, PatternError> parse_regexp(std::string_view source, IgnoreCase ignore_case)
{
    return RegexpParser(source, ignore_case).parse();
}

} // namespace tamsy::url::pattern_detail
