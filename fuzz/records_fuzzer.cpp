// Random bytes to the answer-body readers, and the same bytes, when they
// parse as JSON, to the payload readers. Whatever comes in, reading ends in a
// record or an error, and what was read writes back without fault.

#include "src/lib/answer_reader.h"
#include "src/lib/desktop_api_error.h"
#include "src/lib/payload_reader.h"
#include "src/lib/record_writers.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace tamsy_corvel_desktop_lib;

namespace {

template<typename Record>
void read_answer_and_write(std::string_view body)
{
    if (auto record = read_answer<Record>(body))
        (void)to_json_text(*record);
}

template<typename Payload>
void read_payload_and_write(const nlohmann::json& value)
{
    if (auto payload = read_payload<Payload>(value))
        (void)to_json_text(*payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    read_answer_and_write<HandoffResponse>(body);
    read_answer_and_write<MessageResponse>(body);
    (void)to_json_text(desktop_api_error_from_error_answer(422, body));

    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        return 0;
    read_payload_and_write<LoginPayload>(value);
    read_payload_and_write<RegisterPayload>(value);
    read_payload_and_write<ForgotPasswordPayload>(value);
    read_payload_and_write<ResetPasswordPayload>(value);
    return 0;
}
