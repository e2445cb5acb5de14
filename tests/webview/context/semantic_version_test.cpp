/*
 * Checks SemanticVersion::parse against two tables of strings. Valid rows must parse into the
 * expected major, minor, patch, pre-release and build parts, and to_string must give back exactly
 * the original text. Invalid rows must be refused, with an error message that contains a given
 * fragment. A lambda turns each row's name into its own test name.
 */
#include "platform/webview/context/semantic_version.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using tamsy::webview::SemanticVersion;

struct ValidCase {
    const char* name;
    std::string_view text;
    // Numbers are 64-bit unsigned, so the largest accepted part is 18446744073709551615; the
    // overflow row uses that value plus one.
    uint64_t major, minor, patch;
    // An empty view means the part is absent, as in plain "1.2.3".
    std::string_view pre_release;
    std::string_view build_metadata;
};

class SemanticVersionValid : public testing::TestWithParam<ValidCase> { };

TEST_P(SemanticVersionValid, ParsesAndWritesBack)
{
    const auto& c = GetParam();
    auto version = SemanticVersion::parse(c.text);
    // The streamed message is only evaluated when the assertion fails, and only then does error()
    // hold a value.
    ASSERT_TRUE(version.has_value()) << version.error().message;
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->patch, c.patch);
    EXPECT_EQ(version->pre_release, c.pre_release);
    EXPECT_EQ(version->build_metadata, c.build_metadata);
    // Exact round trip: parse must keep identifiers verbatim, so "001" and leading-zero build
    // parts survive unchanged.
    EXPECT_EQ(version->to_string(), c.text);
}

constexpr std::array valid_cases {
    ValidCase { "package_version", "0.1.0", 0, 1, 0, "", "" },
    ValidCase { "plain", "1.2.3", 1, 2, 3, "", "" },
    ValidCase { "two_digits", "10.20.30", 10, 20, 30, "", "" },
    ValidCase { "pre_release", "1.0.0-alpha", 1, 0, 0, "alpha", "" },
    ValidCase { "pre_release_dotted", "1.0.0-alpha.1", 1, 0, 0, "alpha.1", "" },
    ValidCase { "pre_release_numeric", "1.0.0-0.3.7", 1, 0, 0, "0.3.7", "" },
    ValidCase { "pre_release_mixed", "1.0.0-x.7.z.92", 1, 0, 0, "x.7.z.92", "" },
    ValidCase { "pre_release_leading_zero_alnum", "1.0.0-0A.is.legal", 1, 0, 0, "0A.is.legal", "" },
    ValidCase { "pre_release_hyphens", "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay", 1, 0, 0,
        "alpha-a.b-c-somethinglong", "build.1-aef.1-its-okay" },
    ValidCase { "pre_release_and_build", "1.0.0-alpha+001", 1, 0, 0, "alpha", "001" },
    ValidCase { "build_timestamp", "1.0.0+20130313144700", 1, 0, 0, "", "20130313144700" },
    ValidCase { "build_hyphens", "1.0.0+21AF26D3---117B344092BD", 1, 0, 0, "", "21AF26D3---117B344092BD" },
    ValidCase { "build_leading_zeros", "1.0.0+0.build.1-rc.10000aaa-kk-0.1", 1, 0, 0, "",
        "0.build.1-rc.10000aaa-kk-0.1" },
    ValidCase { "largest_number", "18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", "" },
};

// The row name becomes the test name, so names must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, SemanticVersionValid, testing::ValuesIn(valid_cases),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
    const char* name;
    std::string_view text;
    // Only needs to appear somewhere in the message, so wording around it may change.
    std::string_view message_part;
};

class SemanticVersionInvalid : public testing::TestWithParam<InvalidCase> { };

TEST_P(SemanticVersionInvalid, IsRefusedWithAReason)
{
    const auto& c = GetParam();
    auto version = SemanticVersion::parse(c.text);
    // Reached only if parsing wrongly succeeds, so printing the version shows what was accepted.
    ASSERT_FALSE(version.has_value()) << version->to_string();
    EXPECT_NE(version.error().message.find(c.message_part), std::string::npos) << version.error().message;
}

// Fragments pin which step refused the input. For example, "v1.2.3" and " 1.2.3" both fail while
// reading major, but "1.2.3 " fails only once a complete version has been read.
constexpr std::array invalid_cases {
    InvalidCase { "empty", "", "empty" },
    InvalidCase { "major_only", "1", "after major" },
    InvalidCase { "no_patch", "1.2", "after minor" },
    InvalidCase { "four_parts", "1.2.3.4", "after the version" },
    InvalidCase { "leading_zero_major", "01.1.1", "leading zero in major" },
    InvalidCase { "leading_zero_minor", "1.01.1", "leading zero in minor" },
    InvalidCase { "leading_zero_patch", "1.1.01", "leading zero in patch" },
    InvalidCase { "leading_zero_pre_release", "1.2.3-0123", "leading zero in pre-release" },
    InvalidCase { "leading_zero_second_pre_release", "1.2.3-0.0123", "leading zero in pre-release" },
    InvalidCase { "empty_pre_release", "1.0.0-", "empty identifier" },
    InvalidCase { "empty_pre_release_segment", "1.0.0-alpha..1", "empty identifier" },
    InvalidCase { "empty_build", "1.0.0+", "empty identifier" },
    InvalidCase { "empty_build_segment", "1.0.0+.123", "empty identifier" },
    InvalidCase { "two_builds", "1.2.3+build+meta", "after the version" },
    InvalidCase { "v_prefix", "v1.2.3", "major" },
    InvalidCase { "leading_blank", " 1.2.3", "major" },
    InvalidCase { "trailing_blank", "1.2.3 ", "after the version" },
    InvalidCase { "underscore", "1.2.3-alpha_beta", "after the version" },
    InvalidCase { "negative", "1.2.-3", "patch" },
    InvalidCase { "non_ascii", "1.2.3-\xC3\xA9", "empty identifier" },
    InvalidCase { "overflow", "18446744073709551616.0.0", "exceeds" },
};

INSTANTIATE_TEST_SUITE_P(Table, SemanticVersionInvalid, testing::ValuesIn(invalid_cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
