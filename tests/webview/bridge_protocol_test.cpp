#include "platform/webview/bridge_protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace tamsy::webview::bridge {
namespace {

TEST(BridgeCall, ReadsAddressOriginIdCommandAndArgs)
{
    auto call = parse_call("https://tamsycorvel.com/dashboard?a=1\n0\n42\n[\"open_dashboard\",{\"returnTo\":null}]");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->frame_address, "https://tamsycorvel.com/dashboard?a=1");
    EXPECT_FALSE(call->opaque_origin);
    EXPECT_EQ(call->id, "42");
    EXPECT_EQ(call->command, "open_dashboard");
    EXPECT_TRUE(call->args.is_object());
    EXPECT_TRUE(call->args["returnTo"].is_null());
}

TEST(BridgeCall, KeepsNewlinesInsideTheCommandText)
{
    auto call = parse_call("tamsy://localhost/\n1\n7\n[\"a\\nb\",[1,2]]");
    ASSERT_TRUE(call) << call.error();
    EXPECT_TRUE(call->opaque_origin);
    EXPECT_EQ(call->command, "a\nb");
    EXPECT_TRUE(call->args.is_array());
}

struct MalformedCase {
    const char* name;
    const char* text;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class BridgeMalformedCall : public testing::TestWithParam<MalformedCase> { };

TEST_P(BridgeMalformedCall, IsRejected)
{
    auto call = parse_call(GetParam().text);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), "malformed bridge call");
}

constexpr std::array malformed_cases {
    MalformedCase { "Empty", "" },
    MalformedCase { "NoId", "tamsy://localhost/\n0\n" },
    MalformedCase { "OpaqueFlagNotABit", "tamsy://localhost/\nx\n1\n[\"a\",{}]" },
    MalformedCase { "NotJson", "tamsy://localhost/\n0\n1\n[\"a\"," },
    MalformedCase { "NotAnArray", "tamsy://localhost/\n0\n1\n{\"a\":1}" },
    MalformedCase { "OneElement", "tamsy://localhost/\n0\n1\n[\"a\"]" },
    MalformedCase { "CommandNotText", "tamsy://localhost/\n0\n1\n[5,{}]" },
};

INSTANTIATE_TEST_SUITE_P(Cases, BridgeMalformedCall, testing::ValuesIn(malformed_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeReply, CarriesIdKindAndBody)
{
    EXPECT_EQ(reply_text("9", ReplyKind::Resolve, "null"), "9\nr\nnull");
    EXPECT_EQ(reply_text("10", ReplyKind::RejectJson, "{\"message\":\"x\"}"), "10\nj\n{\"message\":\"x\"}");
    EXPECT_EQ(reply_text("11", ReplyKind::RejectText, "line one\nline two"), "11\nt\nline one\nline two");
}

TEST(BridgeRefusals, NameTheCommand)
{
    EXPECT_EQ(not_found_text("open_handoff2"), "Command open_handoff2 not found");
    EXPECT_EQ(not_allowed_text("plugin:window|set_title"),
        "Command plugin:window|set_title not allowed by the access table");
    EXPECT_EQ(not_available_text("plugin:menu|new"), "Command plugin:menu|new is not available in this application");
}

} // namespace
} // namespace tamsy::webview::bridge
