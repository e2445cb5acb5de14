#pragma once

// The JSON records the service client exchanges with the sign-in page and
// with the service's desktop authentication API, and DesktopApiError, the
// one error value with which every command rejects.
//
// Readers: payloads come from the already parsed `payload` argument; answer
// records come from the raw bytes of a service answer body. Writers produce
// compact JSON with only the escapes JSON requires.

#include "platform/url/result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy_corvel_desktop_lib {

// Shown whenever the service's own words cannot be used.
inline constexpr std::string_view fallback_error_message = "Something went wrong. Please try again.";

// Field name to its messages. std::map orders std::string keys by unsigned
// byte value, which is the order the written form needs.
using FieldErrors = std::map<std::string, std::vector<std::string>>;

struct LoginPayload {
    std::string email;
    std::string password;

    bool operator==(const LoginPayload&) const = default;
};

struct RegisterPayload {
    std::string email;
    std::string name;
    std::string password;
    std::string password_confirmation;
    bool terms { false };

    bool operator==(const RegisterPayload&) const = default;
};

struct ForgotPasswordPayload {
    std::string email;

    bool operator==(const ForgotPasswordPayload&) const = default;
};

struct ResetPasswordPayload {
    std::string code;
    std::string email;
    std::string password;
    std::string password_confirmation;

    bool operator==(const ResetPasswordPayload&) const = default;
};

struct HandoffResponse {
    std::string expires_at;
    std::string handoff_url;
    std::string message;

    bool operator==(const HandoffResponse&) const = default;
};

struct MessageResponse {
    std::string message;

    bool operator==(const MessageResponse&) const = default;
};

// The body of a service answer outside 200-299. Read only.
struct LaravelErrorResponse {
    std::optional<FieldErrors> errors;
    std::optional<std::string> message;

    bool operator==(const LaravelErrorResponse&) const = default;
};

struct ConnectivityResponse {
    bool online { false };

    bool operator==(const ConnectivityResponse&) const = default;
};

struct DesktopApiError {
    std::optional<FieldErrors> errors;
    std::string message;
    std::optional<std::uint16_t> status;

    bool operator==(const DesktopApiError&) const = default;
};


// Reads a payload record from the value of the `payload` argument. The error
// is the decoder message ("missing field `email`", "invalid type: null,
// expected a string", ...) that the dispatcher wraps in its argument-error
// frame. Defined for the four payload records.
template<typename Payload>
tamsy::Result<Payload, std::string> read_payload(const nlohmann::json& value);

template<>
tamsy::Result<LoginPayload, std::string> read_payload<LoginPayload>(const nlohmann::json&);
template<>
tamsy::Result<RegisterPayload, std::string> read_payload<RegisterPayload>(const nlohmann::json&);
template<>
tamsy::Result<ForgotPasswordPayload, std::string> read_payload<ForgotPasswordPayload>(const nlohmann::json&);
template<>
tamsy::Result<ResetPasswordPayload, std::string> read_payload<ResetPasswordPayload>(const nlohmann::json&);

// Reads an answer record from the bytes of an answer body: exactly one JSON
// object or array with optional JSON white space around it. The error text is
// for diagnosis only; no caller shows it. Defined for HandoffResponse,
// MessageResponse and LaravelErrorResponse.
template<typename Record>
tamsy::Result<Record, std::string> read_answer(std::string_view body);

template<>
tamsy::Result<HandoffResponse, std::string> read_answer<HandoffResponse>(std::string_view);
template<>
tamsy::Result<MessageResponse, std::string> read_answer<MessageResponse>(std::string_view);
template<>
tamsy::Result<LaravelErrorResponse, std::string> read_answer<LaravelErrorResponse>(std::string_view);

// Compact JSON text, keys in declaration order. A DesktopApiError is always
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

// The decoder's text for a value of the wrong kind:
// "invalid type: <what was found>, expected <expected>".
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

// A failure of the HTTP client: its text as the message; the status only when
// the failure itself carries one (the service client never asks for that).
DesktopApiError desktop_api_error_from_client_failure(std::string failure_text,
    std::optional<std::uint16_t> failure_status = std::nullopt);

// A service answer with a status outside 200-299. `body` is the whole body,
// or nullopt when it could not be received.
DesktopApiError desktop_api_error_from_error_answer(std::uint16_t status, std::optional<std::string_view> body);

// The window commands' failures: a message and nothing else.
DesktopApiError desktop_api_error_from_message(std::string message);

} // namespace tamsy_corvel_desktop_lib
