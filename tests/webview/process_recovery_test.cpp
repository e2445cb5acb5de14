#include "platform/webview/process_recovery.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace tamsy::webview::detail {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto again = Recovery::ShowAgain;
constexpr auto local = Recovery::LocalPage;

// The ends of one web view's process, each after the one before it, and what
// the view does after each.
struct EndsCase {
    const char* name;
    std::vector<ProcessRecovery::Clock::duration> gaps; // the first from an arbitrary start
    std::vector<Recovery> expected;
};

void PrintTo(const EndsCase& c, std::ostream* os) { *os << c.name; }

class ProcessEnds : public testing::TestWithParam<EndsCase> { };

TEST_P(ProcessEnds, ShowTheViewAgainUntilTheyComeThreeInAMinute)
{
    const auto& row = GetParam();
    ASSERT_EQ(row.gaps.size(), row.expected.size());
    ProcessRecovery recovery;
    // Far from the clock's epoch, as a running machine's clock is.
    auto now = ProcessRecovery::Clock::time_point(std::chrono::hours(24));
    for (std::size_t i = 0; i < row.gaps.size(); ++i) {
        now += row.gaps[i];
        EXPECT_EQ(recovery.after_end(now), row.expected[i]) << "end " << i + 1;
    }
}

const std::array ends_cases {
    EndsCase { "OneEnd", { seconds(0) }, { again } },
    EndsCase { "TwoInAMoment", { seconds(0), milliseconds(1) }, { again, again } },
    EndsCase { "ThreeInAMoment", { seconds(0), milliseconds(1), milliseconds(1) }, { again, again, local } },
    EndsCase { "ThreeJustInsideAMinute", { seconds(0), seconds(30), seconds(29) }, { again, again, local } },
    EndsCase { "ThreeSpreadOverAMinute", { seconds(0), seconds(30), seconds(30) }, { again, again, again } },
    // The first end falls out of the minute; the last three lie within one.
    EndsCase { "FourthCompletesThreeInAMinute", { seconds(0), seconds(50), seconds(20), seconds(20) },
        { again, again, again, local } },
    EndsCase { "EveryEndWhileThreeLieInAMinute",
        { seconds(0), seconds(1), seconds(1), seconds(1), seconds(1) }, { again, again, local, local, local } },
    // After a quiet minute the view shows its page again.
    EndsCase { "QuietMinuteAfterwards", { seconds(0), seconds(1), seconds(1), seconds(61) },
        { again, again, local, again } },
    EndsCase { "OncePerHalfMinuteForEver",
        { seconds(0), seconds(31), seconds(31), seconds(31), seconds(31) }, { again, again, again, again, again } },
};

INSTANTIATE_TEST_SUITE_P(Cases, ProcessEnds, testing::ValuesIn(ends_cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tamsy::webview::detail
