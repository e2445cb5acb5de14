// A build whose development-server address is no URL: constructing the
// context fails and names the parser's error.

#include "manifest/application_context.h"
#include "tests/webview/context/fixture_files.h"

#include <gtest/gtest.h>

TEST(BrokenDevServerUrl, ContextConstructionFailsNamingTheParserError)
{
    auto result = tamsy_corvel_desktop_lib::run::inner(
        tamsy::webview::EmbeddedFiles(tamsy_test::fixture_files()), "https://tamsycorvel.com", TAMSY_DEV_SERVER_URL);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
        "failed to parse the development server URL `http://localhost:99999`: invalid port number");
}
