// The context the program builds at start-up takes the service origin as
// the URL model reads it: this program's compiled-in origin is padded with
// Unicode white space and a trailing slash, as a build may be given it
// (its TAMSY_SERVICE_ORIGIN, tests/lib/CMakeLists.txt).

#include "manifest/embedded_web_files.h"
#include "platform/url/url.h"
#include "src/lib/run.h"
#include "src/lib/url_model.h"

#include <gtest/gtest.h>

namespace tamsy_corvel_desktop_lib {

namespace {

using namespace tamsy::webview;

TEST(ApplicationContext, AdmitsTheServiceOriginTheUrlModelReads)
{
    ASSERT_EQ(app_base_url(), "https://127.0.0.1:8443");
    auto context = run::application_context(EmbeddedFiles(embedded_web_files()), TAMSY_DEV_SERVER_URL);
    ASSERT_TRUE(context.has_value()) << context.error().message;
    const auto& entries = context->authority.allowed_commands.at("open_projection_window");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].remote->source(), "https://127.0.0.1:8443/*");

    auto dashboard = tamsy::url::Url::parse(app_base_url() + "/dashboard");
    ASSERT_TRUE(dashboard.has_value());
    EXPECT_TRUE(context->authority
                    .resolve_access("open_projection_window", "main", "main", InvocationOrigin::from_address(*dashboard))
                    .has_value());
}

} // namespace
} // namespace tamsy_corvel_desktop_lib
