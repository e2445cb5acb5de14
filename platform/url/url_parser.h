#pragma once

// The basic URL parser's state machine, shared by Url::parse and the setters.

#include "platform/url/url.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tamsy::url::detail {

enum class SchemeType : uint8_t { NotSpecial, Http, Https, Ws, Wss, Ftp, File };

// The one table of special schemes, read by the parser and by URL patterns
// (which test a protocol pattern against each name).
// https://url.spec.whatwg.org/#special-scheme
struct SpecialScheme {
    std::string_view name;
    SchemeType type;
    std::optional<uint16_t> default_port;
};

inline constexpr std::array<SpecialScheme, 6> special_schemes { {
    { "ftp", SchemeType::Ftp, 21 },
    { "file", SchemeType::File, std::nullopt },
    { "http", SchemeType::Http, 80 },
    { "https", SchemeType::Https, 443 },
    { "ws", SchemeType::Ws, 80 },
    { "wss", SchemeType::Wss, 443 },
} };

SchemeType scheme_type_of(std::string_view scheme);
std::optional<uint16_t> default_port(SchemeType type);

// The states a setter may start the parser in.
enum class StateOverride : uint8_t { None, Host, Hostname, Port, PathStart, Query, Fragment };

// What a state-override run did: changed the record, left it as it was
// without failing, failed, or failed after changing part of it (the host
// setter's host, when its port is bad).
enum class OverrideOutcome : uint8_t { Changed, Unchanged, Failed, FailedAfterChange };

class UrlParser {
public:
    static Result<Url, ParseError> parse(std::string_view input, const Url* base);
    // Runs the parser on input from the override state over url, which is
    // replaced only when the outcome is Changed.
    static OverrideOutcome run_override(Url& url, std::string_view input, StateOverride state_override);
};

} // namespace tamsy::url::detail
