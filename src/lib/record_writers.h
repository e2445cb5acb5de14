#pragma once

// The writers of the records: compact JSON text with only the escapes JSON
// requires.

#include "src/lib/service_records.h"

#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

// Keys in declaration order, absent values as null. A DesktopApiError is
// always {"errors":...,"message":...,"status":...} with the errors' names
// sorted. Defined for the four payloads, HandoffResponse, MessageResponse,
// ConnectivityResponse and DesktopApiError (record_writers.cpp instantiates
// it for each).
template<typename Record>
std::string to_json_text(const Record& record);

// Appends `text` as a JSON string literal, escaping only what JSON requires.
void append_json_string(std::string& out, std::string_view text);

} // namespace tamsy_corvel_desktop_lib
