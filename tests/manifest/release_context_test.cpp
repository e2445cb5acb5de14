// The capability table built for the release service origin names its host.

#include "manifest/application_context.h"
#include "manifest/embedded_web_files.h"

#include <gtest/gtest.h>

namespace {

using namespace tamsy::webview;

// The release context's allow-list for open_projection_window is checked in two ways: its stored
// pattern, and which addresses it lets in.
TEST(ReleaseContext, ServiceEntryIsTheReleaseOrigin)
{
    auto context = tamsy_corvel_desktop_lib::run::inner(
        EmbeddedFiles(tamsy_corvel_desktop_lib::embedded_web_files()), TAMSY_SERVICE_ORIGIN, TAMSY_DEV_SERVER_URL);
    ASSERT_TRUE(context.has_value()) << context.error().message;
    const auto& authority = context->authority;
    // at() throws if the command has no entry, so a missing command fails the test rather than
    // giving an empty list.
    const auto& entries = authority.allowed_commands.at("open_projection_window");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].remote->source(), "https://tamsycorvel.com/*");

    // Parses the address, flags any parse failure, and reports whether window "main" may run the
    // command from that address.
    auto decide = [&](std::string_view address) {
        auto url = tamsy::url::Url::parse(address);
        EXPECT_TRUE(url.has_value()) << address;
        return authority.resolve_access("open_projection_window", "main", "main", InvocationOrigin::from_address(*url))
            .has_value();
    };
    EXPECT_TRUE(decide("https://tamsycorvel.com/dashboard?desktop=1#x"));
    // Naming the default port 443 matches the same origin as leaving it out.
    EXPECT_TRUE(decide("https://tamsycorvel.com:443/dashboard"));
    // A different scheme, subdomain, port or host suffix must each be refused.
    EXPECT_FALSE(decide("http://tamsycorvel.com/dashboard"));
    EXPECT_FALSE(decide("https://www.tamsycorvel.com/dashboard"));
    EXPECT_FALSE(decide("https://tamsycorvel.com:8443/dashboard"));
    EXPECT_FALSE(decide("https://tamsycorvel.com.example/dashboard"));
}

} // namespace
