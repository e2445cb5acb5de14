#pragma once

// Reads an answer record from the bytes of an answer body: exactly one JSON
// object or array with optional JSON white space around it. The error text is
// for diagnosis only; no caller shows it.

#include "platform/base/result.h"
#include "src/lib/service_records.h"

#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

// Defined for HandoffResponse, MessageResponse and LaravelErrorResponse
// (answer_reader.cpp instantiates it for each).
template<typename Record>
tamsy::Result<Record, std::string> read_answer(std::string_view body);

} // namespace tamsy_corvel_desktop_lib
