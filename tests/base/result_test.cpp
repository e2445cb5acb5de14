// Result: a success reads as its value, a failure as its error, and reading
// the other alternative stops the program with a message. The check is no
// assert, so a build with NDEBUG keeps it: this file is built once as the
// build type has it and once more with NDEBUG and optimisation forced on.

#include "platform/base/result.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using tamsy::Result;
using tamsy::unexpected;

using TextResult = Result<std::string, std::string>;

TextResult success()
{
    return std::string("the value");
}

TextResult failure()
{
    return unexpected(std::string("the error"));
}

TEST(Result, SuccessReadsAsItsValue)
{
    TextResult result = success();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(static_cast<bool>(result));
    EXPECT_EQ(result.value(), "the value");
    EXPECT_EQ(*result, "the value");
    EXPECT_EQ(result->size(), 9u);
    EXPECT_EQ(std::move(result).value(), "the value");
}

TEST(Result, FailureReadsAsItsError)
{
    TextResult result = failure();
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(static_cast<bool>(result));
    EXPECT_EQ(result.error(), "the error");
    EXPECT_EQ(std::move(result).error(), "the error");
}

TEST(Result, OkCarriesNoValue)
{
    Result<tamsy::Ok, std::string> done = tamsy::Ok {};
    EXPECT_TRUE(done.has_value());
    Result<tamsy::Ok, std::string> refused = unexpected(std::string("no"));
    EXPECT_EQ(refused.error(), "no");
}

// Each way of reading the alternative that is not there.
struct WrongRead {
    std::string_view name;
    void (*read)();
    // What the program says on standard error before it stops.
    const char* message;
};

void PrintTo(const WrongRead& read, std::ostream* out)
{
    *out << read.name;
}

constexpr const char* value_of_failure = "tamsy::Result: value\\(\\) of a failure";
constexpr const char* error_of_success = "tamsy::Result: error\\(\\) of a success";

constexpr std::array<WrongRead, 8> wrong_reads { {
    { "ValueOfFailure", [] { TextResult r = failure(); (void)r.value(); }, value_of_failure },
    { "ConstValueOfFailure", [] { const TextResult r = failure(); (void)r.value(); }, value_of_failure },
    { "MovedValueOfFailure", [] { (void)failure().value(); }, value_of_failure },
    { "ArrowOfFailure", [] { TextResult r = failure(); (void)r->size(); }, value_of_failure },
    { "StarOfFailure", [] { const TextResult r = failure(); (void)*r; }, value_of_failure },
    { "ValueOfOkFailure", [] { Result<tamsy::Ok, int> r = unexpected(1); (void)r.value(); }, value_of_failure },
    { "ErrorOfSuccess", [] { const TextResult r = success(); (void)r.error(); }, error_of_success },
    { "MovedErrorOfSuccess", [] { (void)success().error(); }, error_of_success },
} };

class WrongAlternative : public testing::TestWithParam<WrongRead> { };

TEST_P(WrongAlternative, StopsTheProgramWithAMessage)
{
    EXPECT_DEATH(GetParam().read(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Reads, WrongAlternative, testing::ValuesIn(wrong_reads),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
