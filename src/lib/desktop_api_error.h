#pragma once

// The constructors of DesktopApiError, the one error value with which every
// command rejects.

#include "src/lib/service_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib {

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
