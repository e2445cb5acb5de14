/*
 * Tests the bridge wire format. parse_call splits a call at its first four newlines into frame
 * address, opaque-origin bit, id and JSON-quoted command; everything after is kept as raw args
 * text. parse_args reads that text as JSON later, as a separate step. Refused calls report a
 * CallError together with the id text, or "0" when no id could be read. The tests also pin
 * reply_text's three-line layout, the refusal texts, and the fact that the isolated-world script
 * embeds the shell's handler name, byte limit and too-large text.
 */
#include "platform/webview/bridge_protocol.h"
#include "platform/webview/bridge_scripts.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace tamsy::webview::bridge {
namespace {

TEST(BridgeCall, ReadsAddressOriginIdAndCommandBeforeTheArgs)
{
    // The fields are address, opaque bit "0", id "42", command as a JSON string, and args. The
    // address keeps its query because only newlines split the fields.
    auto call = parse_call("https://tamsycorvel.com/dashboard?a=1\n0\n42\n\"open_dashboard\"\n{\"returnTo\":null}");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->frame_address, "https://tamsycorvel.com/dashboard?a=1");
    EXPECT_FALSE(call->opaque_origin);
    EXPECT_EQ(call->id, "42");
    EXPECT_EQ(call->command, "open_dashboard");
    EXPECT_EQ(call->args_text, "{\"returnTo\":null}");
    // parse_call keeps the args as raw text. They become JSON only here.
    auto args = parse_args(call->args_text);
    ASSERT_TRUE(args) << args.error();
    EXPECT_TRUE((*args)["returnTo"].is_null());
}

TEST(BridgeCall, KeepsNewlinesInsideTheCommandAndTheArgs)
{
    // The command can hold a newline only as the JSON escape \n. The args text after the fourth
    // newline may hold raw newlines, as in "[1,\n2]".
    auto call = parse_call("tamsy://localhost/\n1\n7\n\"a\\nb\"\n[1,\n2]");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->opaque_origin);
    EXPECT_EQ(call->command, "a\nb");
    auto args = parse_args(call->args_text);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(*args, nlohmann::json::array({ 1, 2 }));
}

TEST(BridgeCall, ArgsThatAreNoJsonAreRefusedWhenRead)
{
    // parse_call accepts "{" because it never parses the args; the refusal comes only from
    // parse_args.
    auto call = parse_call("tamsy://localhost/\n0\n3\n\"a\"\n{");
    ASSERT_TRUE(call);
    auto args = parse_args(call->args_text);
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error(), "malformed bridge call");
}

struct RefusedCase {
    const char* name;
    // Built when the case runs: some are megabytes long.
    std::string (*text)();
    CallError error;
    // The id text the refusal must carry, or "0" when the call is refused before an id is read.
    const char* id;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class BridgeRefusedCall : public testing::TestWithParam<RefusedCase> { };

TEST_P(BridgeRefusedCall, IsRefusedWithTheIdItCarries)
{
    const auto& row = GetParam();
    std::string text = row.text();
    auto call = parse_call(text);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error().error, row.error);
    // The id is checked with the error, so a refused call can still be answered under that id.
    EXPECT_EQ(call.error().id, row.id);
}

// A call of exactly `size` bytes; the frame's address counts.
std::string call_of_size(std::size_t size, std::string_view id = "5")
{
    // The head holds the address, opaque bit, id, command "a" and the opening quote of an args
    // string. For id "5" the head is 43 bytes, so a size of 100 gives 56 'x' bytes plus the
    // closing quote. The size must exceed the head's length, or the unsigned subtraction wraps.
    std::string head = "https://tamsycorvel.com/dashboard\n0\n" + std::string(id) + "\n\"a\"\n\"";
    std::string text = head + std::string(size - head.size() - 1, 'x') + "\"";
    EXPECT_EQ(text.size(), size);
    return text;
}

// The id comes back "0" when the id line is missing, or when it is 21 digits long and so refused
// as an id. Otherwise the id is read before the fault: a bad opaque flag or a bad command still
// carries "1". Oversized calls carry theirs too, both for 50u << 20 = 52,428,800 spaces of args
// and for an address that alone passes max_call_bytes.
const std::array refused_cases {
    RefusedCase { "Empty", [] { return std::string(); }, CallError::Malformed, "0" },
    RefusedCase { "NoId", [] { return std::string("tamsy://localhost/\n0\n"); }, CallError::Malformed, "0" },
    RefusedCase { "OpaqueFlagNotABit", [] { return std::string("tamsy://localhost/\nx\n1\n\"a\"\n{}"); },
        CallError::Malformed, "1" },
    RefusedCase { "NoArgsLine", [] { return std::string("tamsy://localhost/\n0\n1\n\"a\""); }, CallError::Malformed, "1" },
    RefusedCase { "CommandNotJson", [] { return std::string("tamsy://localhost/\n0\n1\na\n{}"); },
        CallError::Malformed, "1" },
    RefusedCase { "CommandNotText", [] { return std::string("tamsy://localhost/\n0\n1\n5\n{}"); },
        CallError::Malformed, "1" },
    RefusedCase { "IdTooLongToBeOne",
        [] { return std::string("tamsy://localhost/\n0\n123456789012345678901\n\"a\"\n{}"); }, CallError::Malformed,
        "0" },
    RefusedCase { "OneByteOverTheLimit", [] { return call_of_size(max_call_bytes + 1, "77"); }, CallError::TooLarge,
        "77" },
    RefusedCase { "FiftyMegabytes",
        [] { return std::string("tamsy://localhost/\n0\n9\n\"a\"\n") + std::string(50u << 20, ' '); },
        CallError::TooLarge, "9" },
    RefusedCase { "AddressPastTheLimit",
        [] { return "https://a.test/" + std::string(max_call_bytes, 'p') + "\n0\n4\n\"a\"\n{}"; },
        CallError::TooLarge, "4" },
};

INSTANTIATE_TEST_SUITE_P(Cases, BridgeRefusedCall, testing::ValuesIn(refused_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeCall, ACallOfExactlyTheLimitIsRead)
{
    // Together with OneByteOverTheLimit, this shows that max_call_bytes itself is allowed: the
    // limit is inclusive.
    auto call = parse_call(call_of_size(max_call_bytes));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "a");
}

// The isolated world refuses oversized calls before they are posted, with the
// shell's own words and limit, and posts to the shell's handler.
TEST(BridgeScripts, TheIsolatedWorldRefusesWithTheShellsLimitAndText)
{
    // The script is checked as text. Each expectation is a substring that must appear in it.
    const std::string script = isolated_bridge_script();
    EXPECT_NE(script.find("handlers[\"" + std::string(message_handler) + "\"]"), std::string::npos);
    EXPECT_NE(script.find("const limit = " + std::to_string(max_call_bytes) + ";"), std::string::npos);
    // Built by appending: GCC 12 at -O3 sees an overlap in "\"" + std::string(...) that is not there.
    std::string quoted = "const tooLarge = \"";
    quoted.append(too_large_text()).append("\";");
    EXPECT_NE(script.find(quoted), std::string::npos);
    // The message treats a leftover '@' as a blank in the script's template that was never filled.
    EXPECT_EQ(script.find('@'), std::string::npos) << "a blank is left unfilled";
}

TEST(BridgeReply, CarriesIdKindAndBody)
{
    // The layout is the id line, then a kind letter (r, j or t), then the body. The body comes
    // last, so it may hold newlines, as the third reply shows.
    EXPECT_EQ(reply_text("9", ReplyKind::Resolve, "null"), "9\nr\nnull");
    EXPECT_EQ(reply_text("10", ReplyKind::RejectJson, "{\"message\":\"x\"}"), "10\nj\n{\"message\":\"x\"}");
    EXPECT_EQ(reply_text("11", ReplyKind::RejectText, "line one\nline two"), "11\nt\nline one\nline two");
}

TEST(BridgeRefusals, NameTheCommand)
{
    // Each refusal text names the command exactly as it was called.
    EXPECT_EQ(not_found_text("open_handoff2"), "Command open_handoff2 not found");
    EXPECT_EQ(not_allowed_text("plugin:window|set_title"),
        "Command plugin:window|set_title not allowed by the access table");
    EXPECT_EQ(not_available_text("plugin:menu|new"), "Command plugin:menu|new is not available in this application");
}

} // namespace
} // namespace tamsy::webview::bridge
