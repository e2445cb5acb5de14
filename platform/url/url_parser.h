#pragma once

// The basic URL parser's state machine, shared by Url::parse and the setters.

#include "platform/url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace tamsy::url::detail {

enum class SchemeType : uint8_t { NotSpecial, Http, Https, Ws, Wss, Ftp, File };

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
