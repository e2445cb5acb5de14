/*
 * Checks how command arguments are read from a JSON object and which command names are accepted.
 * take_text, take_optional_text and take_value return an expected-style result, and each error
 * starts with "invalid args `key` for command `cmd`: " followed by the reason; table rows pin that
 * text for every JSON type. The remaining tests compare three lists that must agree:
 * command_names(), the fixed program_commands list and the access table's non-plugin keys. They
 * also check that every listed name dispatches and that near-miss spellings do not.
 */
#include "manifest/capability_table.h"
#include "src/lib/command_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy_corvel_desktop_lib {
namespace {

using nlohmann::json;

struct TextCase {
    const char* name;
    const char* args;
    const char* command;
    const char* key;
    const char* expected; // nullptr: the value is taken
};

// Lets gtest name a failing row by its name field instead of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TakeText : public testing::TestWithParam<TextCase> { };

TEST_P(TakeText, TakesOrFramesTheError)
{
    const auto& c = GetParam();
    auto taken = take_text(json::parse(c.args), c.command, c.key);
    // A null expected means the take must succeed; any other value is the full error text that
    // must come back.
    if (!c.expected) {
        ASSERT_TRUE(taken) << taken.error();
        EXPECT_EQ(*taken, "https://x.test/");
        return;
    }
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), c.expected);
}

// Key lookup is case-sensitive, so "handoffurl" is reported as missing. Integers, floats and
// booleans are quoted in backticks in the message, while null, map and sequence carry no value.
constexpr std::array text_cases {
    TextCase { "Present", R"({"handoffUrl":"https://x.test/"})", "open_handoff", "handoffUrl", nullptr },
    TextCase { "Missing", "{}", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: command open_handoff missing required key handoffUrl" },
    TextCase { "OtherCase", R"({"handoffurl":"https://x.test/"})", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: command open_handoff missing required key handoffUrl" },
    TextCase { "Null", R"({"handoffUrl":null})", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: invalid type: null, expected a string" },
    TextCase { "Integer", R"({"projectionUrl":5})", "open_projection_window", "projectionUrl",
        "invalid args `projectionUrl` for command `open_projection_window`: invalid type: integer `5`, expected a string" },
    TextCase { "Negative", R"({"projectionUrl":-5})", "open_projection_window", "projectionUrl",
        "invalid args `projectionUrl` for command `open_projection_window`: invalid type: integer `-5`, expected a string" },
    TextCase { "Float", R"({"handoffUrl":1.5})", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: invalid type: floating point `1.5`, expected a string" },
    TextCase { "Boolean", R"({"handoffUrl":true})", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: invalid type: boolean `true`, expected a string" },
    TextCase { "Object", R"({"handoffUrl":{}})", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: invalid type: map, expected a string" },
    TextCase { "Array", R"({"handoffUrl":[]})", "open_handoff", "handoffUrl",
        "invalid args `handoffUrl` for command `open_handoff`: invalid type: sequence, expected a string" },
};

// The generator turns each row's name into its test name, so names must stay unique and be valid
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, TakeText, testing::ValuesIn(text_cases),
    [](const auto& info) { return std::string(info.param.name); });

// Both an absent key and an explicit null give success with an empty optional; only a string gives
// a value.
TEST(TakeOptionalText, AbsentAndNullAreNoValue)
{
    auto absent = take_optional_text(json::object(), "open_dashboard", "returnTo");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
    auto null = take_optional_text(json::parse(R"({"returnTo":null})"), "open_dashboard", "returnTo");
    ASSERT_TRUE(null);
    EXPECT_FALSE(null->has_value());
    auto text = take_optional_text(json::parse(R"({"returnTo":"/dashboard/x"})"), "open_dashboard", "returnTo");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(), "/dashboard/x");
}

// Null is accepted, but every other non-string type still fails with the same framing as
// take_text.
TEST(TakeOptionalText, OtherTypesFail)
{
    auto number = take_optional_text(json::parse(R"({"returnTo":5})"), "open_dashboard", "returnTo");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error(),
        "invalid args `returnTo` for command `open_dashboard`: invalid type: integer `5`, expected a string");
    auto object = take_optional_text(json::parse(R"({"returnTo":{"a":1}})"), "open_dashboard", "returnTo");
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error(),
        "invalid args `returnTo` for command `open_dashboard`: invalid type: map, expected a string");
}

// take_value frames a missing key like the text readers; when the key is present it yields
// something dereferenced as a pointer to the value.
TEST(TakeValue, MissingPayloadIsFramed)
{
    auto value = take_value(json::object(), "desktop_login", "payload");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(),
        "invalid args `payload` for command `desktop_login`: command desktop_login missing required key payload");
    // The args are held in a named variable so they outlive present, which is read through a
    // pointer-like result.
    const json args = json::parse(R"({"payload":[1]})");
    auto present = take_value(args, "desktop_login", "payload");
    ASSERT_TRUE(present);
    EXPECT_TRUE((*present)->is_array());
}

// The program's commands, by the names the page calls them with.
constexpr std::array<std::string_view, 8> program_commands {
    "desktop_check_connectivity",
    "desktop_forgot_password",
    "desktop_login",
    "desktop_register",
    "desktop_reset_password",
    "open_dashboard",
    "open_handoff",
    "open_projection_window",
};

// Takes a copy and sorts it so that lists are compared regardless of order; a duplicate still
// shows up as an extra entry and fails the equality.
std::vector<std::string_view> sorted(std::vector<std::string_view> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommandTable, NamesEveryCommandOnce)
{
    // program_commands is written in sorted order, so it is compared as is; a missing, extra or
    // repeated name in command_names() makes the vectors differ.
    EXPECT_EQ(sorted(command_names()), std::vector<std::string_view>(program_commands.begin(), program_commands.end()));
}

TEST(CommandTable, EveryNameDispatches)
{
    // The failing name is streamed so the report shows which entry did not dispatch.
    for (std::string_view name : command_names())
        EXPECT_TRUE(dispatches(name)) << name;
}

// A command the access table grants but the dispatcher lacks would be
// refused as unknown; one the dispatcher has but the table never grants
// could not be called at all.
TEST(CommandTable, AccessTableGrantsExactlyTheProgramsCommands)
{
    std::vector<std::string_view> granted;
    // The access table also holds "plugin:" grants, which are not program commands, so they are
    // dropped before comparing.
    for (std::string_view key : tamsy::manifest::granted_command_keys) {
        if (!key.starts_with("plugin:"))
            granted.push_back(key);
    }
    EXPECT_EQ(sorted(granted), sorted(command_names()));
}

struct NearName {
    const char* name;
    std::string_view command;
};

void PrintTo(const NearName& c, std::ostream* os) { *os << c.name; }

class NearNames : public testing::TestWithParam<NearName> { };

TEST_P(NearNames, DoNotDispatch)
{
    // Dispatch matches only the exact bytes of a name: case, separators, blanks, prefixes and an
    // embedded NUL all miss.
    EXPECT_FALSE(dispatches(GetParam().command));
}

// The TrailingNul row gives an explicit length of 24 (the 23-character name plus its NUL) so that
// the string_view keeps the NUL; without the length it would stop at the NUL and match.
constexpr std::array near_names {
    NearName { "Empty", "" },
    NearName { "Capitalised", "Desktop_login" },
    NearName { "Upper", "OPEN_HANDOFF" },
    NearName { "Hyphenated", "open-dashboard" },
    NearName { "TrailingBlank", "desktop_register " },
    NearName { "LeadingBlank", " desktop_reset_password" },
    NearName { "Prefix", "open_projection" },
    NearName { "TrailingNul", std::string_view("desktop_forgot_password\0", 24) },
    NearName { "ShellCommand", "plugin:app|version" },
};

INSTANTIATE_TEST_SUITE_P(Cases, NearNames, testing::ValuesIn(near_names),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tamsy_corvel_desktop_lib
