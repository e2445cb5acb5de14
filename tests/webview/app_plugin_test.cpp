/*
 * Checks answer_shell_command against one fixed AppInfo. The four plugin:app keys shown here
 * resolve to a JSON string. Any other key, inside the app plugin or in another plugin, is rejected
 * with plain text that names the command. Each case holds the exact expected reply kind and body,
 * so the quoting and the wording are checked byte for byte.
 */
#include "platform/webview/app_plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace tamsy::webview {
namespace {

const AppInfo info { "TamsyCorvel", "0.1.0", "app.tamsycorvel.desktop" };

struct QueryCase {
    const char* name;
    const char* key;
    bridge::ReplyKind kind;
    // The expected reply text itself: a JSON-quoted string for Resolve, unquoted words for
    // RejectText.
    const char* body;
};

// Makes gtest print only the case name when it shows a failing parameter.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class ShellCommand : public testing::TestWithParam<QueryCase> { };

TEST_P(ShellCommand, Answers)
{
    auto answer = answer_shell_command(GetParam().key, info);
    EXPECT_EQ(answer.kind, GetParam().kind);
    EXPECT_EQ(answer.body, GetParam().body);
}

// bundle_type shows that the plugin:app prefix alone is not enough. A key must be one of those the
// shell answers.
constexpr std::array query_cases {
    QueryCase { "Name", "plugin:app|name", bridge::ReplyKind::Resolve, "\"TamsyCorvel\"" },
    QueryCase { "Version", "plugin:app|version", bridge::ReplyKind::Resolve, "\"0.1.0\"" },
    QueryCase { "Identifier", "plugin:app|identifier", bridge::ReplyKind::Resolve, "\"app.tamsycorvel.desktop\"" },
    QueryCase { "ShellVersion", "plugin:app|shell_version", bridge::ReplyKind::Resolve, "\"0.1.0\"" },
    QueryCase { "OtherAppCommand", "plugin:app|bundle_type", bridge::ReplyKind::RejectText,
        "Command plugin:app|bundle_type is not available in this application" },
    QueryCase { "OtherPlugin", "plugin:window|title", bridge::ReplyKind::RejectText,
        "Command plugin:window|title is not available in this application" },
};

INSTANTIATE_TEST_SUITE_P(Cases, ShellCommand, testing::ValuesIn(query_cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tamsy::webview
