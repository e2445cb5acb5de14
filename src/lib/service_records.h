#pragma once

// The JSON records the service client exchanges with the sign-in page and
// with the service's desktop authentication API, and DesktopApiError, the
// one error value with which every command rejects. Their readers, writers
// and the constructors of DesktopApiError each have a file of their own:
// payload_reader.h, answer_reader.h, record_writers.h, desktop_api_error.h.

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

} // namespace tamsy_corvel_desktop_lib
