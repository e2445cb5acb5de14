/*
 * Builds DesktopApiError values from a client failure, a service error answer or a plain message;
 * only the error answer reads a body.
 */
#include "src/lib/desktop_api_error.h"

#include "src/lib/answer_reader.h"

#include <utility>

namespace tamsy_corvel_desktop_lib {

DesktopApiError desktop_api_error_from_client_failure(std::string failure_text, std::optional<std::uint16_t> failure_status)
{
    return DesktopApiError { std::nullopt, std::move(failure_text), failure_status };
}

DesktopApiError desktop_api_error_from_error_answer(std::uint16_t status, std::optional<std::string_view> body)
{
    // An absent or unreadable body gives the fallback message with the status and no field errors.
    // A readable record without a message keeps its errors but takes the fallback message.
    if (body) {
        if (auto answer = read_answer<LaravelErrorResponse>(*body)) {
            std::string message = answer->message ? std::move(*answer->message) : std::string(fallback_error_message);
            return DesktopApiError { std::move(answer->errors), std::move(message), status };
        }
    }
    return DesktopApiError { std::nullopt, std::string(fallback_error_message), status };
}

DesktopApiError desktop_api_error_from_message(std::string message)
{
    return DesktopApiError { std::nullopt, std::move(message), std::nullopt };
}

} // namespace tamsy_corvel_desktop_lib
