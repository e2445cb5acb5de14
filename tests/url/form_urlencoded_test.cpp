// application/x-www-form-urlencoded: the serializer's byte rules and the
// round trip through the parser.

#include "platform/url/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamsy::url::FormPairs;

// value is a std::string so a case can hold an embedded NUL byte; name becomes the test's suffix.
struct EncodeCase {
    const char* name;
    std::string value;
    const char* expected;
};

class FormSerializer : public testing::TestWithParam<EncodeCase> { };

TEST_P(FormSerializer, EncodesBytes)
{
    std::string out;
    tamsy::url::append_form_urlencoded(out, "k", GetParam().value);
    // The key "k" has nothing to escape, so the expectation is "k=" followed by the encoded value.
    EXPECT_EQ(out, std::string("k=") + GetParam().expected);
}

// Unreserved bytes pass through, space becomes '+', every other byte becomes %XX with uppercase
// hex; the "empty" case gives just "k=".
INSTANTIATE_TEST_SUITE_P(Cases, FormSerializer,
    testing::Values(EncodeCase { "unreserved", "azAZ09*-._", "azAZ09*-._" },
        EncodeCase { "space_as_plus", "a b", "a+b" },
        EncodeCase { "reserved_upper_hex", "/?=&+%~!'()", "%2F%3F%3D%26%2B%25%7E%21%27%28%29" },
        EncodeCase { "utf8_bytes", "\u00e9\u20ac", "%C3%A9%E2%82%AC" },
        EncodeCase { "control_and_nul", std::string("\x01\0", 2), "%01%00" },
        EncodeCase { "empty", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormSerializer, JoinsPairsWithAmpersand)
{
    std::string out = "offline=1";
    tamsy::url::append_form_urlencoded(out, "return_to", "/dashboard?a=b c");
    EXPECT_EQ(out, "offline=1&return_to=%2Fdashboard%3Fa%3Db+c");
    // Appending to a non-empty string puts '&' first; an empty key and value still write "=".
    EXPECT_EQ(tamsy::url::serialize_form_urlencoded({ { "a b", "c&d" }, { "", "" } }), "a+b=c%26d&=");
}

TEST(FormParser, RoundTripsWhatTheSerializerWrites)
{
    const FormPairs pairs = { { "desktop", "1" }, { "return to", "/dashboard?x=%31&y=+" }, { "\u00e9", "" } };
    EXPECT_EQ(tamsy::url::parse_form_urlencoded(tamsy::url::serialize_form_urlencoded(pairs)), pairs);
}

TEST(FormParser, DecodesPlusBeforePercent)
{
    const FormPairs expected = { { "a b", "c+d" }, { "e", "" }, { "\xEF\xBF\xBD", "x=y" } };
    // "%2B" decodes to a literal '+' while a raw '+' becomes a space; the empty piece between "&&"
    // yields no pair, "e" without '=' gets an empty value, only the first '=' splits "x=y", and
    // %FF decodes to the three bytes given.
    EXPECT_EQ(tamsy::url::parse_form_urlencoded("a+b=c%2Bd&&e&%FF=x=y"), expected);
}

} // namespace
