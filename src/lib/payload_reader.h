#pragma once

// Reads a payload record from the value of a command's `payload` argument,
// already parsed by the dispatcher.

#include "platform/base/result.h"
#include "src/lib/service_records.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

// The error is the decoder message ("missing field `email`", "invalid type:
// null, expected a string", ...) that the dispatcher wraps in its
// argument-error frame. Defined for the four payload records
// (payload_reader.cpp instantiates it for each).
template<typename Payload>
tamsy::Result<Payload, std::string> read_payload(const nlohmann::json& value);

// The decoder's text for a value of the wrong kind:
// "invalid type: <what was found>, expected <expected>".
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

} // namespace tamsy_corvel_desktop_lib
