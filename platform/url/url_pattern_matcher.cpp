#include "platform/url/url_pattern_matcher.h"

#include "platform/url/percent_encoding.h"

#include <algorithm>
#include <utility>

namespace tamsy::url::pattern_detail {

// A program larger than this is refused when compiled: counted repeats such
// as a{1000}{1000} would otherwise grow without bound.
static constexpr size_t max_program_size = 1 << 16;

void ByteSet::add_range(uint8_t lo, uint8_t hi)
{
    for (unsigned b = lo; b <= hi; ++b)
        add(static_cast<uint8_t>(b));
}

void ByteSet::add_non_ascii()
{
    m_words[2] = ~uint64_t { 0 };
    m_words[3] = ~uint64_t { 0 };
}

void ByteSet::add_other_case()
{
    for (uint8_t c = 'a'; c <= 'z'; ++c) {
        uint8_t upper = static_cast<uint8_t>(c - 'a' + 'A');
        if (contains(c) || contains(upper)) {
            add(c);
            add(upper);
        }
    }
}

void ByteSet::complement()
{
    for (auto& w : m_words)
        w = ~w;
}

void ByteSet::unite(const ByteSet& other)
{
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] |= other.m_words[i];
}

void ByteSet::intersect(const ByteSet& other)
{
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] &= other.m_words[i];
}

void ByteSet::subtract(const ByteSet& other)
{
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] &= ~other.m_words[i];
}

Node make_concat(std::vector<Node> children)
{
    Node n;
    n.kind = Node::Kind::Concat;
    n.children = std::move(children);
    return n;
}

Node make_repeat(Node child, uint32_t min, uint32_t max, bool greedy)
{
    Node n;
    n.kind = Node::Kind::Repeat;
    n.min = min;
    n.max = max;
    n.greedy = greedy;
    n.children.push_back(std::move(child));
    return n;
}

Node make_capture(Node child, uint32_t index)
{
    Node n;
    n.kind = Node::Kind::Capture;
    n.capture = index;
    n.children.push_back(std::move(child));
    return n;
}

Node make_set(const ByteSet& set)
{
    Node n;
    n.kind = Node::Kind::Set;
    n.set = set;
    return n;
}

static bool is_ascii_alpha(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static Node make_byte(uint8_t b, IgnoreCase ignore_case)
{
    if (ignore_case == IgnoreCase::Yes && is_ascii_alpha(b)) {
        ByteSet s;
        s.add(b);
        s.add_other_case();
        return make_set(s);
    }
    Node n;
    n.kind = Node::Kind::Byte;
    n.byte = b;
    return n;
}

Node make_literal(std::string_view text, IgnoreCase ignore_case)
{
    std::vector<Node> bytes;
    bytes.reserve(text.size());
    for (char c : text)
        bytes.push_back(make_byte(static_cast<uint8_t>(c), ignore_case));
    return make_concat(std::move(bytes));
}

Node make_segment_wildcard(std::string_view delimiter)
{
    // The delimiter is one ASCII character or none; [^] takes everything.
    ByteSet s;
    for (char c : delimiter)
        s.add(static_cast<uint8_t>(c));
    s.complement();
    return make_repeat(make_set(s), 1, unbounded, false);
}

static ByteSet dot_set()
{
    // "." stops at line terminators; U+2028 and U+2029 never occur unencoded
    // in a URL component.
    ByteSet s;
    s.add('\n');
    s.add('\r');
    s.complement();
    return s;
}

Node make_full_wildcard()
{
    return make_repeat(make_set(dot_set()), 0, unbounded, true);
}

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

    Result<Node, PatternError> parse()
    {
        Node root;
        if (!parse_disjunction(root))
            return unexpected(PatternError { std::move(m_error) });
        if (!at_end()) {
            // Only an unbalanced ')' stops the top level early.
            return unexpected(PatternError { "invalid regular expression: unmatched ')'" });
        }
        return root;
    }

private:
    bool at_end() const { return m_pos >= m_source.size(); }
    char peek(size_t ahead = 0) const
    {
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
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = "invalid regular expression: " + message;
        return false;
    }

    bool parse_disjunction(Node& out)
    {
        if (++m_depth > 200)
            return fail("groups nested too deeply");
        std::vector<Node> alternatives;
        do {
            Node alternative;
            if (!parse_alternative(alternative))
                return false;
            alternatives.push_back(std::move(alternative));
        } while (accept('|'));
        --m_depth;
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
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            out = assertion(peek(1) == 'b' ? Node::Kind::WordBoundary : Node::Kind::NotWordBoundary);
            m_pos += 2;
            return true;
        }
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
            out = make_byte(static_cast<uint8_t>(c), m_ignore_case);
            return true;
        }
    }

    bool parse_group(Node& out)
    {
        ++m_pos; // '('
        if (accept('?')) {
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
        std::string name(m_source.substr(start, m_pos - 1 - start));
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
            v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(peek() - '0'), unbounded - 1);
            ++m_pos;
        }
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
            if (max < min)
                return fail("numbers out of order in {} quantifier");
        } else {
            return true;
        }
        bool greedy = !accept('?');
        atom = make_repeat(std::move(atom), min, max, greedy);
        return true;
    }

    static bool is_syntax_character(char c)
    {
        return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
    }

    static int hex_value(char c) { return detail::hex_value(static_cast<unsigned char>(c)); }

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
                cp = static_cast<uint32_t>(peek()) % 32;
                ++m_pos;
                return true;
            }
            return fail("invalid Unicode escape");
        case '0':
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
        if (c == 'D' || c == 'S' || c == 'W')
            s.complement();
        set = s;
        return true;
    }

    void code_point_node(uint32_t cp, Node& out)
    {
        std::string utf8;
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (cp >> 18));
            utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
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
            if (m_ignore_case == IgnoreCase::Yes)
                set.add_other_case();
            out = make_set(set);
            return true;
        }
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
            if (class_escape_set(peek(), set)) {
                ++m_pos;
                return true;
            }
            if (!parse_character_escape(cp, EscapeContext::Class))
                return false;
        } else {
            if (std::string_view("()[]{}/-|").find(c) != std::string_view::npos)
                return fail("invalid character in character class");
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
        bool negate = accept('^');
        ByteSet result;
        if (peek() != ']') {
            std::optional<uint32_t> single;
            if (!parse_class_operand(result, single))
                return false;
            if (starts_with("&&") || starts_with("--")) {
                bool intersect = starts_with("&&");
                std::string_view op = intersect ? "&&" : "--";
                while (starts_with(op)) {
                    m_pos += 2;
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
        if (!first || peek() != '-' || peek(1) == '-')
            return true;
        ++m_pos;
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
    size_t m_pos { 0 };
    unsigned m_depth { 0 };
    std::vector<std::string> m_group_names;
    std::string m_error;
};

} // namespace

Result<Node, PatternError> parse_regexp(std::string_view source, IgnoreCase ignore_case)
{
    return RegexpParser(source, ignore_case).parse();
}

static bool can_be_empty(const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Byte:
    case Node::Kind::Set:
        return false;
    case Node::Kind::Concat:
        return std::all_of(n.children.begin(), n.children.end(), can_be_empty);
    case Node::Kind::Alternation:
        return std::any_of(n.children.begin(), n.children.end(), can_be_empty);
    case Node::Kind::Repeat:
        return n.min == 0 || can_be_empty(n.children.front());
    case Node::Kind::Capture:
        return can_be_empty(n.children.front());
    default:
        return true;
    }
}

struct Program::Emitter {
    Program& program;
    bool too_large { false };

    uint32_t here() const { return static_cast<uint32_t>(program.m_insts.size()); }

    uint32_t emit(Op op, uint32_t x = 0, uint32_t y = 0, uint8_t byte = 0)
    {
        if (program.m_insts.size() >= max_program_size) {
            too_large = true;
            return here();
        }
        program.m_insts.push_back(Inst { op, byte, x, y });
        return here() - 1;
    }

    void patch_x(uint32_t at, uint32_t target)
    {
        if (at < program.m_insts.size())
            program.m_insts[at].x = target;
    }
    void patch_y(uint32_t at, uint32_t target)
    {
        if (at < program.m_insts.size())
            program.m_insts[at].y = target;
    }

    void node(const Node& n)
    {
        if (too_large)
            return;
        switch (n.kind) {
        case Node::Kind::Empty:
            return;
        case Node::Kind::Byte:
            emit(Op::Byte, 0, 0, n.byte);
            return;
        case Node::Kind::Set:
            program.m_sets.push_back(n.set);
            emit(Op::Set, static_cast<uint32_t>(program.m_sets.size() - 1));
            return;
        case Node::Kind::Concat:
            for (const auto& child : n.children)
                node(child);
            return;
        case Node::Kind::Alternation: {
            std::vector<uint32_t> jumps;
            for (size_t i = 0; i + 1 < n.children.size(); ++i) {
                uint32_t split = emit(Op::Split);
                patch_x(split, here());
                node(n.children[i]);
                jumps.push_back(emit(Op::Jump));
                patch_y(split, here());
            }
            node(n.children.back());
            for (uint32_t j : jumps)
                patch_x(j, here());
            return;
        }
        case Node::Kind::Repeat:
            repeat(n);
            return;
        case Node::Kind::Capture:
            emit(Op::Save, 2 * n.capture);
            node(n.children.front());
            emit(Op::Save, 2 * n.capture + 1);
            return;
        case Node::Kind::InputStart:
            emit(Op::InputStart);
            return;
        case Node::Kind::InputEnd:
            emit(Op::InputEnd);
            return;
        case Node::Kind::WordBoundary:
            emit(Op::WordBoundary);
            return;
        case Node::Kind::NotWordBoundary:
            emit(Op::NotWordBoundary);
            return;
        }
    }

    // A split whose preferred branch is the loop body when greedy and the
    // way out when lazy.
    void prefer(uint32_t split, uint32_t body, uint32_t out, bool greedy)
    {
        patch_x(split, greedy ? body : out);
        patch_y(split, greedy ? out : body);
    }

    // One optional turn of a loop. A turn that matches nothing is refused,
    // as the ECMAScript engine refuses it, when the body can match nothing:
    // the position at its start goes into a mark slot that is checked after.
    void optional_turn(const Node& child, bool nullable)
    {
        uint32_t mark = 0;
        if (nullable) {
            mark = program.m_slot_count++;
            emit(Op::Save, mark);
        }
        node(child);
        if (nullable)
            emit(Op::Progress, mark);
    }

    void repeat(const Node& n)
    {
        const Node& child = n.children.front();
        bool nullable = can_be_empty(child);
        for (uint32_t i = 0; i < n.min && !too_large; ++i)
            node(child);
        if (n.max == unbounded) {
            uint32_t loop = emit(Op::Split);
            uint32_t body = here();
            optional_turn(child, nullable);
            emit(Op::Jump, loop);
            prefer(loop, body, here(), n.greedy);
            return;
        }
        std::vector<uint32_t> splits;
        for (uint32_t i = n.min; i < n.max && !too_large; ++i) {
            uint32_t split = emit(Op::Split);
            splits.push_back(split);
            patch_x(split, here());
            optional_turn(child, nullable);
        }
        for (uint32_t split : splits)
            prefer(split, split + 1, here(), n.greedy);
    }
};

Result<Program, PatternError> Program::compile(const Node& root, uint32_t capture_count)
{
    Program program;
    program.m_capture_slot_count = 2 * capture_count;
    program.m_slot_count = program.m_capture_slot_count;
    Emitter emitter { program };
    emitter.node(root);
    emitter.emit(Op::Match);
    if (emitter.too_large)
        return unexpected(PatternError { "pattern too large to compile" });
    return program;
}

namespace {

struct ThreadList {
    std::vector<uint32_t> pcs;
    std::vector<int64_t> slots; // slot_count per thread, in pcs order
};

bool is_word_byte(uint8_t c)
{
    return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool Program::full_match(std::string_view input, std::vector<int64_t>* result_slots) const
{
    const size_t slot_count = m_slot_count;
    const size_t n = input.size();
    ThreadList current;
    ThreadList next;
    std::vector<uint64_t> seen(m_insts.size(), 0);
    uint64_t generation = 0;
    std::vector<int64_t> slots(slot_count, -1);

    // Entries of the closure walk: an instruction to visit, or a slot to put
    // back once the branch that set it has been explored.
    struct Work {
        bool restore;
        uint32_t index;
        int64_t value;
    };
    std::vector<Work> stack;
    // Each instruction is visited once per step and pushes at most three
    // entries, so these never grow inside the loop.
    stack.reserve(3 * m_insts.size() + 1);
    for (ThreadList* list : { &current, &next }) {
        list->pcs.reserve(m_insts.size());
        list->slots.reserve(m_insts.size() * slot_count);
    }

    auto at_word = [&](size_t pos) { return pos < n && is_word_byte(static_cast<uint8_t>(input[pos])); };

    // Follows every non-consuming instruction from pc at pos, in priority
    // order, and queues the consuming ones (and Match) with their captures.
    auto add = [&](ThreadList& list, uint32_t pc0, size_t pos) {
        stack.push_back(Work { false, pc0, 0 });
        while (!stack.empty()) {
            Work w = stack.back();
            stack.pop_back();
            if (w.restore) {
                slots[w.index] = w.value;
                continue;
            }
            uint32_t pc = w.index;
            if (seen[pc] == generation)
                continue;
            seen[pc] = generation;
            const Inst& inst = m_insts[pc];
            switch (inst.op) {
            case Op::Jump:
                stack.push_back(Work { false, inst.x, 0 });
                break;
            case Op::Split:
                stack.push_back(Work { false, inst.y, 0 });
                stack.push_back(Work { false, inst.x, 0 });
                break;
            case Op::Save:
                stack.push_back(Work { true, inst.x, slots[inst.x] });
                slots[inst.x] = static_cast<int64_t>(pos);
                stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::Progress:
                if (slots[inst.x] != static_cast<int64_t>(pos))
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::InputStart:
                if (pos == 0)
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::InputEnd:
                if (pos == n)
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            case Op::WordBoundary:
            case Op::NotWordBoundary: {
                bool boundary = (pos > 0 && at_word(pos - 1)) != at_word(pos);
                if (boundary == (inst.op == Op::WordBoundary))
                    stack.push_back(Work { false, pc + 1, 0 });
                break;
            }
            case Op::Byte:
            case Op::Set:
            case Op::Match:
                list.pcs.push_back(pc);
                list.slots.insert(list.slots.end(), slots.begin(), slots.end());
                break;
            }
        }
    };

    ++generation;
    add(current, 0, 0);
    for (size_t pos = 0;; ++pos) {
        next.pcs.clear();
        next.slots.clear();
        ++generation;
        for (size_t t = 0; t < current.pcs.size(); ++t) {
            const Inst& inst = m_insts[current.pcs[t]];
            const int64_t* thread_slots = current.slots.data() + t * slot_count;
            if (inst.op == Op::Match) {
                if (pos != n)
                    continue;
                // The first thread to finish has the highest priority.
                if (result_slots)
                    result_slots->assign(thread_slots, thread_slots + m_capture_slot_count);
                return true;
            }
            if (pos == n)
                continue;
            auto c = static_cast<uint8_t>(input[pos]);
            bool step = inst.op == Op::Byte ? c == inst.byte : m_sets[inst.x].contains(c);
            if (!step)
                continue;
            std::copy(thread_slots, thread_slots + slot_count, slots.begin());
            add(next, current.pcs[t] + 1, pos + 1);
        }
        if (pos == n || next.pcs.empty())
            return false;
        std::swap(current, next);
    }
}

} // namespace tamsy::url::pattern_detail
