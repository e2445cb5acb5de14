/*
 * Parses Semantic Versioning text with one forward cursor over the input, and formats a version
 * back to text. SemanticVersion::parse rejects empty input itself; a Parser then reads major,
 * minor and patch, an optional '-' pre-release and an optional '+' build part, in that order, and
 * requires the cursor to reach the end. The first error stops the parse and comes back as a
 * message naming the part and the position.
 */
#include "platform/webview/context/semantic_version.h"

#include <limits>
#include <optional>

namespace tamsy::webview {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Names the offending spot for messages, e.g. "character 'x' at position 5"; a position at or past
// the end reads "end of input".
std::string describe(std::string_view text, size_t at)
{
    if (at >= text.size())
        return "end of input";
    return std::string("character '") + text[at] + "' at position " + std::to_string(at);
}

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    Result<SemanticVersion, SemanticVersionError> parse()
    {
        SemanticVersion version;
        if (auto error = number("major", version.major))
            return unexpected(std::move(*error));
        if (auto error = expect('.', "major"))
            return unexpected(std::move(*error));
        if (auto error = number("minor", version.minor))
            return unexpected(std::move(*error));
        if (auto error = expect('.', "minor"))
            return unexpected(std::move(*error));
        if (auto error = number("patch", version.patch))
            return unexpected(std::move(*error));
        // '-' is looked for only before '+', so in "1.0.0+b-c" the '-' belongs to the build
        // metadata "b-c".
        if (m_at < m_text.size() && m_text[m_at] == '-') {
            ++m_at;
            if (auto error = identifiers("pre-release", IdentifierKind::PreRelease, version.pre_release))
                return unexpected(std::move(*error));
        }
        if (m_at < m_text.size() && m_text[m_at] == '+') {
            ++m_at;
            if (auto error = identifiers("build metadata", IdentifierKind::Build, version.build_metadata))
                return unexpected(std::move(*error));
        }
        if (m_at != m_text.size())
            return unexpected(fail("unexpected " + describe(m_text, m_at) + " after the version"));
        return version;
    }

private:
    enum class IdentifierKind : uint8_t { PreRelease, Build };

    static SemanticVersionError fail(std::string message) { return { std::move(message) }; }

    std::optional<SemanticVersionError> expect(char c, std::string_view after)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return std::nullopt;
        }
        // E.g. "1x2.3" fails with "unexpected character 'x' at position 1 after major version
        // number, expected '.'".
        return fail("unexpected " + describe(m_text, m_at) + " after " + std::string(after)
            + " version number, expected '" + c + "'");
    }

    // <numeric identifier> ::= "0" | <positive digit> <digits>
    std::optional<SemanticVersionError> number(std::string_view name, uint64_t& out)
    {
        size_t start = m_at;
        while (m_at < m_text.size() && is_digit(m_text[m_at]))
            ++m_at;
        if (m_at == start)
            return fail("unexpected " + describe(m_text, m_at) + " while parsing " + std::string(name)
                + " version number");
        // A single digit may be 0, but a longer number may not start with it: "0" passes, "01"
        // fails.
        if (m_at - start > 1 && m_text[start] == '0')
            return fail("invalid leading zero in " + std::string(name) + " version number");
        uint64_t value = 0;
        for (size_t i = start; i < m_at; ++i) {
            uint64_t digit = static_cast<uint64_t>(m_text[i] - '0');
            // Checks, before multiplying, that value * 10 + digit fits: with value
            // 1844674407370955161, digit 5 gives exactly the maximum and passes, while digit 6
            // fails because (max - 6) / 10 is 1844674407370955160.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                return fail("value of " + std::string(name) + " version number exceeds 18446744073709551615");
            value = value * 10 + digit;
        }
        out = value;
        return std::nullopt;
    }

    // Dot-separated, each non-empty of [0-9A-Za-z-]; a purely numeric
    // pre-release identifier carries no leading zero.
    std::optional<SemanticVersionError> identifiers(std::string_view name, IdentifierKind kind, std::string& out)
    {
        size_t start = m_at;
        for (;;) {
            size_t begin = m_at;
            bool numeric = true;
            while (m_at < m_text.size() && is_identifier_char(m_text[m_at])) {
                numeric = numeric && is_digit(m_text[m_at]);
                ++m_at;
            }
            // An empty segment, as in "1.0.0-", "1.0.0-a..b" or "1.0.0-a.", fails with the cursor
            // position.
            if (m_at == begin)
                return fail("empty identifier segment in " + std::string(name) + " at position "
                    + std::to_string(m_at));
            // Leading zeros are refused only in purely numeric pre-release segments: "-01" fails,
            // while "-0a" and the build part "+01" pass.
            if (kind == IdentifierKind::PreRelease && numeric && m_at - begin > 1 && m_text[begin] == '0')
                return fail("invalid leading zero in " + std::string(name) + " identifier");
            if (m_at < m_text.size() && m_text[m_at] == '.') {
                ++m_at;
                continue;
            }
            break;
        }
        // Stores the raw text without its leading separator, so to_string can put that separator
        // back.
        out.assign(m_text.substr(start, m_at - start));
        return std::nullopt;
    }

    std::string_view m_text;
    size_t m_at { 0 };
};

} // namespace

Result<SemanticVersion, SemanticVersionError> SemanticVersion::parse(std::string_view text)
{
    // Checked here so that empty input gets its own message rather than the parser's end-of-input
    // one.
    if (text.empty())
        return unexpected(SemanticVersionError { "empty string, expected a semantic version" });
    return Parser(text).parse();
}

std::string SemanticVersion::to_string() const
{
    std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    // An empty part is left out together with its separator.
    if (!pre_release.empty())
        text += '-' + pre_release;
    if (!build_metadata.empty())
        text += '+' + build_metadata;
    return text;
}

} // namespace tamsy::webview
