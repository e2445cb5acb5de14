/*
 * Tests LabelPattern, a glob matched against the whole label. In it "*" is any run, "?" is one
 * character, and "[...]" is a class with ranges, "!" negation, and a "]" placed first as a member.
 * Matching is case-sensitive and reads the label as UTF-8 characters, each ill-formed sequence
 * counting as U+FFFD. compile keeps the source text and refuses malformed brackets with a message
 * quoting it.
 */
#include "platform/webview/context/label_pattern.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using tamsy::webview::LabelPattern;

struct MatchCase {
    const char* name;
    std::string_view pattern;
    std::string_view label;
    bool matches;
};

class LabelPatternMatch : public testing::TestWithParam<MatchCase> { };

TEST_P(LabelPatternMatch, MatchesWholeLabel)
{
    const auto& c = GetParam();
    auto pattern = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    // The label must match whole: "main2", "xmain" and "main " all fail against "main".
    EXPECT_EQ(pattern->matches(c.label), c.matches);
    EXPECT_EQ(pattern->source(), c.pattern);
}

// "\xC3\xA9" is two bytes but one character, so "?" matches it. In "a*b*c" the first "*" must not
// stop at the first "b" if the rest then fails.
constexpr std::array match_cases {
    MatchCase { "literal", "main", "main", true },
    MatchCase { "literal_other_case", "main", "Main", false },
    MatchCase { "literal_upper", "projection", "PROJECTION", false },
    MatchCase { "literal_prefix_only", "main", "main2", false },
    MatchCase { "literal_suffix_only", "main", "xmain", false },
    MatchCase { "literal_trailing_blank", "main", "main ", false },
    MatchCase { "literal_empty_label", "main", "", false },
    MatchCase { "star_any", "*", "anything", true },
    MatchCase { "star_empty", "*", "", true },
    MatchCase { "star_prefix", "win-*", "win-12", true },
    MatchCase { "star_prefix_miss", "win-*", "window", false },
    MatchCase { "star_middle_backtracks", "a*b*c", "axxbyybzc", true },
    MatchCase { "star_middle_miss", "a*b*c", "axxbyy", false },
    MatchCase { "double_star", "**", "x", true },
    MatchCase { "question_one", "tab?", "tab1", true },
    MatchCase { "question_none", "tab?", "tab", false },
    MatchCase { "question_multibyte", "?", "\xC3\xA9", true },
    MatchCase { "class_member", "[mp]ain", "pain", true },
    MatchCase { "class_miss", "[mp]ain", "rain", false },
    MatchCase { "class_range", "w[0-9]", "w7", true },
    MatchCase { "class_range_miss", "w[0-9]", "wx", false },
    MatchCase { "class_negated", "w[!0-9]", "wx", true },
    MatchCase { "class_negated_miss", "w[!0-9]", "w3", false },
    MatchCase { "class_bracket_first", "[]]", "]", true },
    // Ill-formed UTF-8 reads as U+FFFD, one for each error: the overlong
    // C0 AF is two errors and never '/', and a cut-off sequence is one.
    MatchCase { "overlong_is_not_the_character", "/", "\xC0\xAF", false },
    MatchCase { "overlong_is_replacement_characters", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xC0\xAF", true },
    MatchCase { "cut_off_sequence_is_one_character", "?", "\xE2\x82", true },
};

INSTANTIATE_TEST_SUITE_P(Table, LabelPatternMatch, testing::ValuesIn(match_cases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelPattern, RefusesMalformedBrackets)
{
    // The sources are an unclosed class, a '[' at the end, a "!" with nothing after it, and a
    // reversed range.
    for (std::string_view source : { "[abc", "main[", "[!", "[z-a]" }) {
        auto pattern = LabelPattern::compile(source);
        ASSERT_FALSE(pattern.has_value()) << source;
        EXPECT_NE(pattern.error().message.find(source), std::string::npos) << pattern.error().message;
    }
}

TEST(LabelPattern, LongLabelsMatchWithoutBlowingUp)
{
    // Four stars over 50,000 'a' characters give a very large number of possible splits, and the
    // label has no 'b' to end them. Both answers are still expected from a single call.
    auto pattern = LabelPattern::compile("*a*a*a*a*b");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_FALSE(pattern->matches(std::string(50000, 'a')));
    EXPECT_TRUE(pattern->matches(std::string(50000, 'a') + "b"));
}

} // namespace
