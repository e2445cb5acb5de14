/*
 * Checks the record readers and writers through table-driven cases. payload_round_trip reads a
 * parsed JSON argument with read_payload and writes the record back with to_json_text.
 * read_and_write either reads an answer body with read_answer or turns it into a DesktopApiError.
 * Each case compares the written text or the exact fault message. The tables fix the readers'
 * rules: object or positional array form, unknown members skipped but still held to JSON grammar,
 * repeated known members refused, and keys written in byte order. The smaller tests cover building
 * errors, the mapping from member to key, and string escaping.
 */
#include "src/lib/answer_reader.h"
#include "src/lib/desktop_api_error.h"
#include "src/lib/payload_reader.h"
#include "src/lib/record_writers.h"
#include "src/lib/service_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tamsy_corvel_desktop_lib {
namespace {

// Reads `argument` as the payload record and writes it back as its request
// body, so one text shows both what was read and how it goes out.
using PayloadRoundTrip = tamsy::Result<std::string, std::string> (*)(const nlohmann::json&);

// A read failure passes read_payload's text through unchanged, so a case's message compares with
// it directly; only a successful read reaches the writer.
template<typename Payload>
tamsy::Result<std::string, std::string> payload_round_trip(const nlohmann::json& argument)
{
    auto payload = read_payload<Payload>(argument);
    if (!payload)
        return tamsy::unexpected(payload.error());
    return to_json_text(*payload);
}

// A case sets body when reading must succeed and message when it must fail; the test uses message
// only when body is empty.
struct PayloadCase {
    const char* name;
    PayloadRoundTrip read;
    const char* argument;
    std::optional<std::string> body;
    std::optional<std::string> message;
};

void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

// Each instantiation becomes a plain function pointer, so cases for all four payload types share
// one table.
constexpr auto login = payload_round_trip<LoginPayload>;
constexpr auto register_ = payload_round_trip<RegisterPayload>;
constexpr auto forgot = payload_round_trip<ForgotPasswordPayload>;
constexpr auto reset = payload_round_trip<ResetPasswordPayload>;

// Object form: extra members are dropped, empty and untrimmed strings are kept, and null or a
// wrong kind is refused. A wrong kind is reported before a missing field ({"password":7} names the
// 7, not the missing email). With two wrong kinds, the email's 1.5 is reported although password's
// true comes first in the text. Array form is positional. A short array names the expected count,
// a long one says "fewer elements", and a wrong kind is reported before the length ([1]).
const PayloadCase payload_cases[] = {
    { "login_object", login, R"({"email":"a@b.c","password":"pw"})", R"({"email":"a@b.c","password":"pw"})", {} },
    { "login_extra_member_dropped", login, R"({"zzz":[1,{"x":null}],"email":"a","password":"p","aaa":1})",
        R"({"email":"a","password":"p"})", {} },
    { "login_missing_email", login, R"({"password":"p"})", {}, "missing field `email`" },
    { "login_missing_password", login, R"({"email":"e"})", {}, "missing field `password`" },
    { "login_null_email", login, R"({"email":null,"password":"p"})", {}, "invalid type: null, expected a string" },
    { "login_kind_checked_before_missing", login, R"({"password":7})", {},
        "invalid type: integer `7`, expected a string" },
    { "login_first_wrong_kind_in_byte_order", login, R"({"password":true,"email":1.5})", {},
        "invalid type: floating point `1.5`, expected a string" },
    { "login_object_kind", login, R"({"email":{},"password":"p"})", {}, "invalid type: map, expected a string" },
    { "login_array_kind", login, R"({"email":[],"password":"p"})", {}, "invalid type: sequence, expected a string" },
    { "login_negative_integer", login, R"({"email":-3,"password":"p"})", {},
        "invalid type: integer `-3`, expected a string" },
    { "login_array_form", login, R"(["a@b.c","pw"])", R"({"email":"a@b.c","password":"pw"})", {} },
    { "login_array_of_one", login, R"(["a"])", {}, "invalid length 1, expected struct LoginPayload with 2 elements" },
    { "login_empty_array", login, R"([])", {}, "invalid length 0, expected struct LoginPayload with 2 elements" },
    { "login_array_of_three", login, R"(["a","b","c"])", {}, "invalid length 3, expected fewer elements in array" },
    { "login_array_wrong_kind", login, R"(["a",false])", {}, "invalid type: boolean `false`, expected a string" },
    { "login_array_kind_before_length", login, R"([1])", {}, "invalid type: integer `1`, expected a string" },
    { "login_bare_string", login, R"("x")", {}, "invalid type: string \"x\", expected struct LoginPayload" },
    { "login_null", login, "null", {}, "invalid type: null, expected struct LoginPayload" },
    { "login_empty_texts", login, R"({"email":"","password":""})", R"({"email":"","password":""})", {} },
    { "login_not_trimmed", login, R"({"email":" A@B.C ","password":" p "})", R"({"email":" A@B.C ","password":" p "})", {} },
    { "register_object", register_, R"({"terms":false,"password_confirmation":"q","password":"p","name":"N","email":"e"})",
        R"({"email":"e","name":"N","password":"p","password_confirmation":"q","terms":false})", {} },
    { "register_terms_true", register_, R"({"email":"e","name":"N","password":"p","password_confirmation":"p","terms":true})",
        R"({"email":"e","name":"N","password":"p","password_confirmation":"p","terms":true})", {} },
    { "register_terms_string", register_, R"({"email":"e","name":"N","password":"p","password_confirmation":"p","terms":"true"})",
        {}, "invalid type: string \"true\", expected a boolean" },
    { "register_missing_terms", register_, R"({"email":"e","name":"N","password":"p","password_confirmation":"p"})", {},
        "missing field `terms`" },
    { "register_array_form", register_, R"(["e","N","p","q",true])",
        R"({"email":"e","name":"N","password":"p","password_confirmation":"q","terms":true})", {} },
    { "register_array_short", register_, R"(["e","N","p","q"])", {},
        "invalid length 4, expected struct RegisterPayload with 5 elements" },
    { "register_array_terms_kind", register_, R"(["e","N","p","q","true"])", {},
        "invalid type: string \"true\", expected a boolean" },
    { "forgot_object", forgot, R"({"email":"e"})", R"({"email":"e"})", {} },
    { "forgot_bare_string", forgot, R"("e")", {}, "invalid type: string \"e\", expected struct ForgotPasswordPayload" },
    { "forgot_number", forgot, "5", {}, "invalid type: integer `5`, expected struct ForgotPasswordPayload" },
    { "forgot_empty_array", forgot, "[]", {}, "invalid length 0, expected struct ForgotPasswordPayload with 1 element" },
    { "forgot_array_of_two", forgot, R"(["a","b"])", {}, "invalid length 2, expected fewer elements in array" },
    { "reset_object", reset, R"({"password_confirmation":"q","email":"e","code":"123456","password":"p"})",
        R"({"code":"123456","email":"e","password":"p","password_confirmation":"q"})", {} },
    { "reset_missing_code", reset, R"({"email":"e","password":"p","password_confirmation":"q"})", {},
        "missing field `code`" },
    { "reset_array_short", reset, R"(["c"])", {}, "invalid length 1, expected struct ResetPasswordPayload with 4 elements" },
    { "escapes_in_body", login, R"({"email":"q\"b\\s/\u007f\u0001\b\t\n\f\r\u001f","password":"é☃😀"})",
        "{\"email\":\"q\\\"b\\\\s/\x7f\\u0001\\b\\t\\n\\f\\r\\u001f\",\"password\":\"é☃😀\"}", {} },
};

class PayloadReading : public testing::TestWithParam<PayloadCase> { };

TEST_P(PayloadReading, ReadsOrNamesTheFault)
{
    const PayloadCase& c = GetParam();
    // The argument text goes through nlohmann::json::parse first, so each case's argument must
    // itself be valid JSON, and the reader sees the parsed value, not the text.
    auto result = c.read(nlohmann::json::parse(c.argument));
    if (c.body) {
        ASSERT_TRUE(result.has_value()) << result.error();
        // The escape case shows what the writer escapes: the quote, the backslash and control
        // characters. The slash, 0x7f and non-ASCII text are written raw.
        EXPECT_EQ(*result, *c.body);
    } else {
        // *result is streamed only when the assertion fails, which is exactly when result holds a
        // value.
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), *c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, PayloadReading, testing::ValuesIn(payload_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Answer bodies: a 2xx body read as its success record (written back as the
// page would receive it), or an error body turned into the DesktopApiError.
enum class AnswerRecord {
    Handoff,
    Message,
    // Never fails: any body, even an unreadable one, yields a DesktopApiError with status 422, so
    // these cases always expect written text.
    Error422,
};

struct AnswerCase {
    const char* name;
    AnswerRecord record;
    std::string body;
    // The written result; nullopt when reading must fail.
    std::optional<std::string> written;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// Returns nullopt only when an answer record cannot be read, or for a value outside the enum.
std::optional<std::string> read_and_write(AnswerRecord record, std::string_view body)
{
    switch (record) {
    case AnswerRecord::Handoff:
        if (auto r = read_answer<HandoffResponse>(body))
            return to_json_text(*r);
        return std::nullopt;
    case AnswerRecord::Message:
        if (auto r = read_answer<MessageResponse>(body))
            return to_json_text(*r);
        return std::nullopt;
    case AnswerRecord::Error422:
        // The status passed here is what each Error422 case expects to see written as "status".
        return to_json_text(desktop_api_error_from_error_answer(422, body));
    }
    return std::nullopt;
}

// Its keys are already in byte order, matching the writer, so the same text serves as input and as
// expected output.
const std::string handoff_ok = R"({"expires_at":"2030-01-01T00:00:00Z","handoff_url":"https://s/desktop/auth/callback?t=1","message":"ok"})";
// What an error body that cannot be used becomes: the generic message, errors null, and the status
// kept.
const std::string fallback_422 = R"({"errors":null,"message":"Something went wrong. Please try again.","status":422})";

const AnswerCase answer_cases[] = {
    { "handoff_valid", AnswerRecord::Handoff, handoff_ok, handoff_ok },
    { "handoff_members_in_any_order", AnswerRecord::Handoff,
        R"({"message":"ok","handoff_url":"https://s/desktop/auth/callback?t=1","expires_at":"2030-01-01T00:00:00Z"})", handoff_ok },
    { "handoff_extra_members_any_depth", AnswerRecord::Handoff,
        R"({"user":{"id":1,"roles":[["a",{"b":[null,true,1.5e3]}]]},"expires_at":"2030-01-01T00:00:00Z","x":"y",)"
        R"("handoff_url":"https://s/desktop/auth/callback?t=1","message":"ok","z":[]})", handoff_ok },
    { "handoff_white_space_around", AnswerRecord::Handoff, " \t\r\n" + handoff_ok + "\n\t \r", handoff_ok },
    { "handoff_escaped_key", AnswerRecord::Handoff,
        R"({"expires_\u0061t":"2030-01-01T00:00:00Z","handoff_url":"https://s/desktop/auth/callback?t=1","message":"ok"})", handoff_ok },
    { "handoff_array_form", AnswerRecord::Handoff,
        R"(["2030-01-01T00:00:00Z","https://s/desktop/auth/callback?t=1","ok"])", handoff_ok },
    { "handoff_array_short", AnswerRecord::Handoff, R"(["a","b"])", std::nullopt },
    { "handoff_array_long", AnswerRecord::Handoff, R"(["a","b","c","d"])", std::nullopt },
    { "handoff_missing_url", AnswerRecord::Handoff, R"({"expires_at":"a","message":"m"})", std::nullopt },
    { "handoff_missing_expires", AnswerRecord::Handoff, R"({"handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_missing_message", AnswerRecord::Handoff, R"({"expires_at":"a","handoff_url":"u"})", std::nullopt },
    { "handoff_url_alone", AnswerRecord::Handoff, R"({"handoff_url":"u"})", std::nullopt },
    { "handoff_number_expires", AnswerRecord::Handoff, R"({"expires_at":5,"handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_null_field", AnswerRecord::Handoff, R"({"expires_at":null,"handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_repeated_message", AnswerRecord::Handoff,
        R"({"expires_at":"a","handoff_url":"u","message":"m","message":"m"})", std::nullopt },
    { "handoff_repeated_unknown_is_fine", AnswerRecord::Handoff,
        R"({"x":1,"x":2,"expires_at":"a","handoff_url":"u","message":"m"})", R"({"expires_at":"a","handoff_url":"u","message":"m"})" },
    { "handoff_bom", AnswerRecord::Handoff, "\xEF\xBB\xBF" + handoff_ok, std::nullopt },
    { "handoff_trailing_character", AnswerRecord::Handoff, handoff_ok + " x", std::nullopt },
    { "handoff_second_value", AnswerRecord::Handoff, handoff_ok + handoff_ok, std::nullopt },
    { "handoff_empty_body", AnswerRecord::Handoff, "", std::nullopt },
    { "handoff_white_space_only", AnswerRecord::Handoff, "  \n", std::nullopt },
    { "handoff_bare_string", AnswerRecord::Handoff, R"("x")", std::nullopt },
    { "handoff_malformed_unknown_member", AnswerRecord::Handoff,
        R"({"x":[1,,2],"expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_html", AnswerRecord::Handoff, "<html><body>oops</body></html>", std::nullopt },
    // A skipped member may hold any well-formed value: numbers beyond every
    // machine type and strings with lone surrogate escapes included.
    { "handoff_skipped_number_beyond_double", AnswerRecord::Handoff,
        R"({"expires_at":"a","handoff_url":"u","message":"m","x":1e400})", R"({"expires_at":"a","handoff_url":"u","message":"m"})" },
    { "handoff_skipped_long_mantissa_huge_exponent", AnswerRecord::Handoff,
        R"({"x":123456789012345678901234567890e300,"expires_at":"a","handoff_url":"u","message":"m"})",
        R"({"expires_at":"a","handoff_url":"u","message":"m"})" },
    { "handoff_skipped_huge_numbers_nested", AnswerRecord::Handoff,
        R"({"x":[-1E+400,{"y":[1.5e-99999,99999999999999999999999999]}],"expires_at":"a","handoff_url":"u","message":"m"})",
        R"({"expires_at":"a","handoff_url":"u","message":"m"})" },
    { "handoff_skipped_lone_surrogates", AnswerRecord::Handoff,
        R"({"x":["\ud800","\udfff","\ud800\u0041","\udc00\ud800"],"\udbff":1,"expires_at":"a","handoff_url":"u","message":"m"})",
        R"({"expires_at":"a","handoff_url":"u","message":"m"})" },
    { "handoff_surrogate_pair_in_field", AnswerRecord::Handoff,
        R"({"expires_at":"a","handoff_url":"u","message":"\ud83d\ude00 \u00e9\u2603"})",
        R"({"expires_at":"a","handoff_url":"u","message":"😀 é☃"})" },
    { "handoff_lone_surrogate_in_field", AnswerRecord::Handoff,
        R"({"expires_at":"a","handoff_url":"u","message":"\ud800"})", std::nullopt },
    { "handoff_huge_number_as_field", AnswerRecord::Handoff,
        R"({"expires_at":1e400,"handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_leading_zero_in_skipped_member", AnswerRecord::Handoff,
        R"({"x":01,"expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_bare_fraction_in_skipped_member", AnswerRecord::Handoff,
        R"({"x":.5,"expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_empty_exponent_in_skipped_member", AnswerRecord::Handoff,
        R"({"x":1e,"expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_plus_sign_in_skipped_member", AnswerRecord::Handoff,
        R"({"x":+1,"expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_infinity_in_skipped_member", AnswerRecord::Handoff,
        R"({"x":Infinity,"expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_short_escape_in_skipped_member", AnswerRecord::Handoff,
        R"({"x":"\ud80","expires_at":"a","handoff_url":"u","message":"m"})", std::nullopt },
    { "handoff_raw_control_character_in_skipped_member", AnswerRecord::Handoff,
        "{\"x\":\"a\tb\",\"expires_at\":\"a\",\"handoff_url\":\"u\",\"message\":\"m\"}", std::nullopt },
    { "handoff_encoded_surrogate_bytes_in_skipped_member", AnswerRecord::Handoff,
        "{\"x\":\"\xED\xA0\x80\",\"expires_at\":\"a\",\"handoff_url\":\"u\",\"message\":\"m\"}", std::nullopt },
    { "handoff_unclosed_skipped_member", AnswerRecord::Handoff,
        R"({"expires_at":"a","handoff_url":"u","message":"m","x":[1,2)", std::nullopt },
    { "handoff_deep_nesting_skipped", AnswerRecord::Handoff,
        R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"expires_at":"a","handoff_url":"u","message":"m"})",
        R"({"expires_at":"a","handoff_url":"u","message":"m"})" },
    { "handoff_vertical_tab_is_not_white_space", AnswerRecord::Handoff, handoff_ok + "\v", std::nullopt },
    { "message_valid", AnswerRecord::Message, R"({"message":"Code sent."})", R"({"message":"Code sent."})" },
    { "message_array_form", AnswerRecord::Message, R"(["Code sent."])", R"({"message":"Code sent."})" },
    { "message_empty_object", AnswerRecord::Message, "{}", std::nullopt },
    { "error_message_and_errors", AnswerRecord::Error422,
        R"({"message":"The email is taken.","errors":{"password":["too short","weak"],"email":["taken"]}})",
        R"({"errors":{"email":["taken"],"password":["too short","weak"]},"message":"The email is taken.","status":422})" },
    { "error_empty_object", AnswerRecord::Error422, "{}", fallback_422 },
    { "error_null_message", AnswerRecord::Error422, R"({"message":null})", fallback_422 },
    { "error_both_null", AnswerRecord::Error422, R"({"message":null,"errors":null})", fallback_422 },
    { "error_empty_message_kept", AnswerRecord::Error422, R"({"message":""})",
        R"({"errors":null,"message":"","status":422})" },
    { "error_errors_empty_object", AnswerRecord::Error422, R"({"errors":{}})",
        R"({"errors":{},"message":"Something went wrong. Please try again.","status":422})" },
    { "error_errors_empty_array", AnswerRecord::Error422, R"({"message":"m","errors":[]})", fallback_422 },
    { "error_errors_single_text", AnswerRecord::Error422, R"({"message":"m","errors":{"email":"taken"}})", fallback_422 },
    { "error_errors_null_list", AnswerRecord::Error422, R"({"message":"m","errors":{"email":null}})", fallback_422 },
    { "error_errors_number_in_list", AnswerRecord::Error422, R"({"message":"m","errors":{"email":["a",1]}})", fallback_422 },
    { "error_errors_nested_list", AnswerRecord::Error422, R"({"message":"m","errors":{"email":[["a"]]}})", fallback_422 },
    { "error_errors_object_in_list", AnswerRecord::Error422, R"({"message":"m","errors":{"email":[{}]}})", fallback_422 },
    { "error_message_number", AnswerRecord::Error422, R"({"message":5})", fallback_422 },
    { "error_repeated_message", AnswerRecord::Error422, R"({"message":"a","message":"b"})", fallback_422 },
    { "error_repeated_errors", AnswerRecord::Error422, R"({"errors":null,"errors":{}})", fallback_422 },
    { "error_repeated_name_inside_errors_keeps_later", AnswerRecord::Error422,
        R"({"errors":{"email":["first"],"name":["n"],"email":["second","third"]}})",
        R"({"errors":{"email":["second","third"],"name":["n"]},"message":"Something went wrong. Please try again.","status":422})" },
    { "error_names_in_byte_order", AnswerRecord::Error422,
        R"({"errors":{"é":["x"],"b":[],"B":["y"],"a_b":["z"]},"message":"m"})",
        R"({"errors":{"B":["y"],"a_b":["z"],"b":[],"é":["x"]},"message":"m","status":422})" },
    { "error_unknown_members_skipped", AnswerRecord::Error422, R"({"exception":"E","trace":[{"file":"f"}],"message":"m"})",
        R"({"errors":null,"message":"m","status":422})" },
    { "error_skipped_number_beyond_double", AnswerRecord::Error422, R"({"line":1e400,"file":"\udead","message":"m"})",
        R"({"errors":null,"message":"m","status":422})" },
    { "error_lone_surrogate_in_errors", AnswerRecord::Error422, R"({"message":"m","errors":{"email":["\udead"]}})",
        fallback_422 },
    { "error_array_form", AnswerRecord::Error422, R"([{"email":["x"]},"m"])",
        R"({"errors":{"email":["x"]},"message":"m","status":422})" },
    { "error_array_form_nulls", AnswerRecord::Error422, R"([null,null])", fallback_422 },
    { "error_array_form_short", AnswerRecord::Error422, R"([null])", fallback_422 },
    { "error_array_form_long", AnswerRecord::Error422, R"([null,null,null])", fallback_422 },
    { "error_html", AnswerRecord::Error422, "<!doctype html><h1>Server Error</h1>", fallback_422 },
    { "error_empty_body", AnswerRecord::Error422, "", fallback_422 },
    { "error_bare_null", AnswerRecord::Error422, "null", fallback_422 },
    { "error_bom", AnswerRecord::Error422, "\xEF\xBB\xBF{\"message\":\"m\"}", fallback_422 },
    { "error_invalid_utf8", AnswerRecord::Error422, "{\"message\":\"\xC3\"}", fallback_422 },
};

class AnswerReading : public testing::TestWithParam<AnswerCase> { };

// Error bodies fall back as a whole: if message or errors has the wrong shape (a number, an array,
// a bare string, a null or nested list, or a repeat), even a good message is dropped. A null
// member becomes its default, while an empty message or an empty errors object is kept. Inside
// errors a repeated name keeps the later list, and names are written in byte order ("B", "a_b",
// "b", "é"). The array form is [errors, message] with exactly two entries.
TEST_P(AnswerReading, ReadsOrFails)
{
    const AnswerCase& c = GetParam();
    // Comparing optionals means an expected nullopt matches only a failed read.
    EXPECT_EQ(read_and_write(c.record, c.body), c.written);
}

INSTANTIATE_TEST_SUITE_P(Records, AnswerReading, testing::ValuesIn(answer_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopApiErrorWriting, MessageOnlyHasNullErrorsAndStatus)
{
    // An error built from a message alone carries no status, and it is written as null.
    EXPECT_EQ(to_json_text(desktop_api_error_from_message("relative URL without a base")),
        R"({"errors":null,"message":"relative URL without a base","status":null})");
}

TEST(DesktopApiErrorWriting, ClientFailureKeepsItsText)
{
    auto error = desktop_api_error_from_client_failure("error sending request for url (https://x/api)");
    // The custom raw-string delimiter is needed because the text contains `)"`, which would end a
    // plain R"( literal early.
    EXPECT_EQ(to_json_text(error), R"j({"errors":null,"message":"error sending request for url (https://x/api)","status":null})j");
}

TEST(DesktopApiErrorWriting, UnreceivedErrorBodyGivesFallbackAndStatus)
{
    // A body that never arrived (nullopt) and one that is not JSON both give the fallback message,
    // while the status given is kept.
    EXPECT_EQ(to_json_text(desktop_api_error_from_error_answer(500, std::nullopt)),
        R"({"errors":null,"message":"Something went wrong. Please try again.","status":500})");
    EXPECT_EQ(to_json_text(desktop_api_error_from_error_answer(404, "<html>Not Found</html>")),
        R"({"errors":null,"message":"Something went wrong. Please try again.","status":404})");
}

TEST(DesktopApiErrorWriting, LargestStatusIsPlainDecimal)
{
    // Even at 65535 the status is written as a plain integer, without exponent or separators.
    EXPECT_EQ(to_json_text(desktop_api_error_from_error_answer(65535, "{\"message\":\"m\"}")),
        R"({"errors":null,"message":"m","status":65535})");
}

TEST(ResultWriting, ConnectivityAndMessage)
{
    // A bool is written as a JSON literal, and a quote inside a message is escaped.
    EXPECT_EQ(to_json_text(ConnectivityResponse { true }), R"({"online":true})");
    EXPECT_EQ(to_json_text(ConnectivityResponse { false }), R"({"online":false})");
    EXPECT_EQ(to_json_text(MessageResponse { "a\"b" }), R"({"message":"a\"b"})");
}

// The readers and the writers walk one description of each record's
// fields, so a round trip cannot see a key tied to the wrong member: these
// compare with records built member by member.
TEST(RecordFields, EachKeyIsReadIntoItsOwnMember)
{
    using nlohmann::json;
    // The array form is positional: the first element goes to email and the second to password.
    EXPECT_EQ(read_payload<LoginPayload>(json::parse(R"(["e","p"])")).value(), (LoginPayload { "e", "p" }));
    EXPECT_EQ(read_payload<RegisterPayload>(
                  json::parse(R"({"email":"e","name":"n","password":"p","password_confirmation":"c","terms":true})"))
                  .value(),
        (RegisterPayload { "e", "n", "p", "c", true }));
    EXPECT_EQ(read_payload<ForgotPasswordPayload>(json::parse(R"({"email":"e"})")).value(), ForgotPasswordPayload { "e" });
    EXPECT_EQ(read_payload<ResetPasswordPayload>(
                  json::parse(R"({"code":"k","email":"e","password":"p","password_confirmation":"c"})"))
                  .value(),
        (ResetPasswordPayload { "k", "e", "p", "c" }));
    EXPECT_EQ(read_answer<HandoffResponse>(R"({"message":"m","handoff_url":"h","expires_at":"x"})").value(),
        (HandoffResponse { "x", "h", "m" }));
    EXPECT_EQ(read_answer<MessageResponse>(R"({"message":"m"})").value(), MessageResponse { "m" });
    EXPECT_EQ(read_answer<LaravelErrorResponse>(R"({"message":"m","errors":{"f":["a"]}})").value(),
        (LaravelErrorResponse { FieldErrors { { "f", { "a" } } }, "m" }));
}

TEST(RecordFields, EachMemberIsWrittenUnderItsOwnKey)
{
    EXPECT_EQ(to_json_text(LoginPayload { "e", "p" }), R"({"email":"e","password":"p"})");
    EXPECT_EQ(to_json_text(RegisterPayload { "e", "n", "p", "c", false }),
        R"({"email":"e","name":"n","password":"p","password_confirmation":"c","terms":false})");
    EXPECT_EQ(to_json_text(ForgotPasswordPayload { "e" }), R"({"email":"e"})");
    EXPECT_EQ(to_json_text(ResetPasswordPayload { "k", "e", "p", "c" }),
        R"({"code":"k","email":"e","password":"p","password_confirmation":"c"})");
    EXPECT_EQ(to_json_text(HandoffResponse { "x", "h", "m" }), R"({"expires_at":"x","handoff_url":"h","message":"m"})");
    // DesktopApiError's aggregate order is errors, message, status.
    EXPECT_EQ(to_json_text(DesktopApiError { FieldErrors { { "f", { "a" } } }, "m", 7 }),
        R"({"errors":{"f":["a"]},"message":"m","status":7})");
}

TEST(JsonStringWriting, EveryControlCharacterUsesTheShortestEscape)
{
    // Each of the 32 control characters, then the characters that stay raw.
    std::string text;
    // Adds every code from 0x00 to 0x1f once, in order.
    for (int c = 0; c < 0x20; ++c)
        text += static_cast<char>(c);
    // A slash, 0x7f and a multi-byte UTF-8 sequence, all of which are expected to pass through
    // unescaped.
    text += "/\x7f\xe2\x80\xa8";
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out,
        "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
        "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f"
        "/\x7f\xe2\x80\xa8\"");
    // What is written reads back to the same text.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), text);
}

} // namespace
} // namespace tamsy_corvel_desktop_lib
