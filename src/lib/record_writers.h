#pragma once

// The writers of the records: compact JSON text with only the escapes JSON
// requires.

#include "src/lib/service_records.h"

#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

// Keys in declaration order. A DesktopApiError is always
// {"errors":...,"message":...,"status":...} with the errors' names sorted.
std::string to_json_text(const LoginPayload&);
std::string to_json_text(const RegisterPayload&);
std::string to_json_text(const ForgotPasswordPayload&);
std::string to_json_text(const ResetPasswordPayload&);
std::string to_json_text(const HandoffResponse&);
std::string to_json_text(const MessageResponse&);
std::string to_json_text(const ConnectivityResponse&);
std::string to_json_text(const DesktopApiError&);

// Appends `text` as a JSON string literal, escaping only what JSON requires.
void append_json_string(std::string& out, std::string_view text);

} // namespace tamsy_corvel_desktop_lib
