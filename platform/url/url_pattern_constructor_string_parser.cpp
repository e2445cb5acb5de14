// The constructor string parser: a URL pattern written as one text
// ("https://*.example.com/:path*") split into its component pattern texts.

#include "platform/url/url_pattern_constructor_string_parser.h"

#include "platform/url/url_pattern_canonicalization.h"
#include "platform/url/url_pattern_compiler.h"
#include "platform/url/url_pattern_tokenizer.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tamsy::url {

namespace {

using pattern_detail::Token;
using pattern_detail::TokenType;

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::string_view input)
        : m_input(input)
    {
    }

    // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
    Result<UrlPatternInit, PatternError> run()
    {
        // 1. The lenient tokenizer never fails; an error is a token.
        auto tokens = pattern_detail::tokenize(m_input, pattern_detail::TokenizePolicy::Lenient);
        if (!tokens)
            return unexpected(std::move(tokens).error());
        m_tokens = std::move(*tokens);
        // 2.
        if (!parse())
            return unexpected(PatternError { std::move(m_error) });
        // 3. A host without a port means the default port.
        if (m_result.hostname && !m_result.port)
            m_result.port = std::string();
        // 4.
        return std::move(m_result);
    }

private:
    // The parser's states, in the standard's order; each names the component
    // being read, except init (before a protocol is known), authority
    // (before it is known whether credentials come) and done.
    enum class State : uint8_t {
        Init,
        Protocol,
        Authority,
        Username,
        Password,
        Hostname,
        Port,
        Pathname,
        Search,
        Hash,
        Done,
    };

    // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string, step 2.
    bool parse()
    {
        while (m_token_index < m_tokens.size()) {
            // 2.1. A step that moves on by itself sets the increment to 0.
            m_token_increment = 1;
            // 2.2. The end token.
            if (m_tokens[m_token_index].type == TokenType::End) {
                // 2.2.1. No protocol: the whole string is relative.
                if (m_state == State::Init) {
                    rewind();
                    if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else
                        change_state(State::Pathname, 0);
                    m_token_index += m_token_increment;
                    continue;
                }
                // 2.2.2. An authority with no '@' was all hostname.
                if (m_state == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                // 2.2.3-2.2.4.
                change_state(State::Done, 0);
                break;
            }
            // 2.3. Nothing inside a "{...}" group ends a component.
            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            // 2.4.
            if (m_group_depth > 0) {
                if (is_group_close()) {
                    --m_group_depth;
                } else {
                    m_token_index += m_token_increment;
                    continue;
                }
            }
            // 2.5. The state's steps.
            switch (m_state) {
            // "init"
            case State::Init:
                // 1. A ':' that is no pattern syntax ends a protocol: read it
                // again as one.
                if (is_protocol_suffix())
                    rewind_and_set_state(State::Protocol);
                break;

            // "protocol"
            case State::Protocol:
                // 1.
                if (is_protocol_suffix()) {
                    // 1.1.
                    if (!compute_protocol_matches_special_scheme())
                        return false;
                    // 1.2-1.5. "//", or a protocol that may be special, starts
                    // an authority.
                    State next_state = State::Pathname;
                    size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next_state = State::Authority;
                        skip = 3;
                    } else if (m_protocol_matches_special_scheme) {
                        next_state = State::Authority;
                    }
                    // 1.6.
                    change_state(next_state, skip);
                }
                break;

            // "authority"
            case State::Authority:
                // 1. An '@' means credentials: read them again from the start.
                if (is_identity_terminator())
                    rewind_and_set_state(State::Username);
                // 2. The end of the authority first means there were none.
                else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                    rewind_and_set_state(State::Hostname);
                break;

            // "username"
            case State::Username:
                // 1.
                if (is_password_prefix())
                    change_state(State::Password, 1);
                // 2.
                else if (is_identity_terminator())
                    change_state(State::Hostname, 1);
                break;

            // "password"
            case State::Password:
                // 1.
                if (is_identity_terminator())
                    change_state(State::Hostname, 1);
                break;

            // "hostname"
            case State::Hostname:
                // 1-2. A ':' inside an IPv6 address's brackets is no port prefix.
                if (is_ipv6_open())
                    ++m_hostname_ipv6_bracket_depth;
                else if (is_ipv6_close())
                    --m_hostname_ipv6_bracket_depth;
                // 3.
                else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                    change_state(State::Port, 1);
                // 4-6.
                else
                    end_at_later_component();
                break;

            // "port": 1-3.
            case State::Port:
            // "pathname": 1-2.
            case State::Pathname:
            // "search": 1.
            case State::Search:
                end_at_later_component();
                break;

            // "hash": the rest is the hash.
            case State::Hash:
                break;

            // "done": the loop has ended before it.
            case State::Done:
                break;
            }
            // 2.6.
            m_token_index += m_token_increment;
        }
        return true;
    }

    // The steps that the states from hostname to search end with: the start
    // of a component after the current one ends it. A '/' stays in the
    // pathname it starts; '?' and '#' are skipped.
    void end_at_later_component()
    {
        if (m_state < State::Pathname && is_pathname_start())
            change_state(State::Pathname, 0);
        else if (m_state < State::Search && is_search_prefix())
            change_state(State::Search, 1);
        else if (is_hash_prefix())
            change_state(State::Hash, 1);
    }

    std::optional<std::string>* field_for(State state)
    {
        switch (state) {
        case State::Protocol:
            return &m_result.protocol;
        case State::Username:
            return &m_result.username;
        case State::Password:
            return &m_result.password;
        case State::Hostname:
            return &m_result.hostname;
        case State::Port:
            return &m_result.port;
        case State::Pathname:
            return &m_result.pathname;
        case State::Search:
            return &m_result.search;
        case State::Hash:
            return &m_result.hash;
        case State::Init:
        case State::Authority:
        case State::Done:
            break;
        }
        return nullptr;
    }

    static bool in(State state, std::initializer_list<State> states)
    {
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    // https://urlpattern.spec.whatwg.org/#change-state
    void change_state(State new_state, size_t skip)
    {
        // 1. The component just read.
        if (auto* field = field_for(m_state))
            *field = make_component_string();
        // 2. Components passed over on the way are empty, not wildcards.
        if (m_state != State::Init && new_state != State::Done) {
            // 2.1.
            if (in(m_state, { State::Protocol, State::Authority, State::Username, State::Password })
                && in(new_state, { State::Port, State::Pathname, State::Search, State::Hash }) && !m_result.hostname)
                m_result.hostname = std::string();
            // 2.2.
            if (in(m_state,
                    { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                        State::Port })
                && in(new_state, { State::Search, State::Hash }) && !m_result.pathname)
                m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
            // 2.3.
            if (in(m_state,
                    { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                        State::Port, State::Pathname })
                && new_state == State::Hash && !m_result.search)
                m_result.search = std::string();
        }
        // 3-6.
        m_state = new_state;
        m_token_index += skip;
        m_component_start = m_token_index;
        m_token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind
    void rewind()
    {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
    void rewind_and_set_state(State state)
    {
        rewind();
        m_state = state;
    }

    // https://urlpattern.spec.whatwg.org/#get-a-safe-token
    // Past the list, the end token that closes every list.
    const Token& safe_token(size_t index) const
    {
        if (index < m_tokens.size())
            return m_tokens[index];
        return m_tokens.back();
    }

    // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
    bool is_non_special_pattern_char(size_t index, std::string_view value) const
    {
        // 1-2.
        const Token& token = safe_token(index);
        if (token.value != value)
            return false;
        // 3-4.
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar
            || token.type == TokenType::InvalidChar;
    }

    // https://urlpattern.spec.whatwg.org/#is-a-protocol-suffix
    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }

    // https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
    bool next_is_authority_slashes() const
    {
        return is_non_special_pattern_char(m_token_index + 1, "/")
            && is_non_special_pattern_char(m_token_index + 2, "/");
    }

    // https://urlpattern.spec.whatwg.org/#is-an-identity-terminator
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
    // https://urlpattern.spec.whatwg.org/#is-a-password-prefix
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    // https://urlpattern.spec.whatwg.org/#is-a-port-prefix
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    // https://urlpattern.spec.whatwg.org/#is-a-pathname-start
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
    // https://urlpattern.spec.whatwg.org/#is-a-hash-prefix
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
    // https://urlpattern.spec.whatwg.org/#is-an-ipv6-open
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
    // https://urlpattern.spec.whatwg.org/#is-an-ipv6-close
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }
    // https://urlpattern.spec.whatwg.org/#is-a-group-open
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    // https://urlpattern.spec.whatwg.org/#is-a-group-close
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }

    // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
    bool is_search_prefix() const
    {
        // 1.
        if (is_non_special_pattern_char(m_token_index, "?"))
            return true;
        // 2.
        if (m_tokens[m_token_index].value != "?")
            return false;
        // 3-4.
        if (m_token_index == 0)
            return true;
        // 5-7. A "?" modifier after a name, group or wildcard modifies it.
        const TokenType previous = safe_token(m_token_index - 1).type;
        return !(previous == TokenType::Name || previous == TokenType::Regexp || previous == TokenType::Close
            || previous == TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#make-a-component-string
    std::string make_component_string() const
    {
        // 1-6. The input from the component's first token up to this one.
        const Token& token = m_tokens[m_token_index];
        const size_t start = safe_token(m_component_start).index;
        return std::string(m_input.substr(start, token.index - start));
    }

    // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
    bool compute_protocol_matches_special_scheme()
    {
        // 1-2.
        auto protocol = pattern_detail::compile_component(make_component_string(),
            pattern_detail::canonicalize_protocol, pattern_detail::default_options);
        if (!protocol) {
            m_error = protocol.error().message;
            return false;
        }
        // 3.
        m_protocol_matches_special_scheme = pattern_detail::protocol_component_matches_special_scheme(*protocol);
        return true;
    }

    std::string_view m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    size_t m_component_start { 0 };
    size_t m_token_index { 0 };
    size_t m_token_increment { 1 };
    size_t m_group_depth { 0 };
    int m_hostname_ipv6_bracket_depth { 0 };
    bool m_protocol_matches_special_scheme { false };
    State m_state { State::Init };
    std::string m_error;
};

} // namespace

Result<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input)
{
    return ConstructorStringParser(input).run();
}

} // namespace tamsy::url
