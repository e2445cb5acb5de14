// The URL parser against the web-platform-tests data: each file is one
// parameterised test and each case is named by its index in the file's cases.

#include "platform/url/url.h"
#include "tests/url/wpt_cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/uvernum.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tamsy::url::Url;
using nlohmann::json;

using tamsy::test::wpt::case_name;
using tamsy::test::wpt::Case;

// Cases with a lone surrogate, which has no UTF-8 form, are marked and skipped.
constexpr std::string_view lone_surrogate_marker = "\\u0001lone-surrogate\\u0001";

// Searches the whole serialized case, so the marker in any field triggers the skip.
bool has_lone_surrogate(const nlohmann::json& data)
{
    return data.dump().find("lone-surrogate") != std::string::npos;
}

std::vector<Case> load_cases(const std::string& file)
{
    // Loads a data file's cases with the marker defined above.
    return tamsy::test::wpt::load_cases(file, lone_surrogate_marker);
}

void require_readable(const Case& test_case)
{
    // Checks the case's data through the shared helper before any field is read.
    tamsy::test::wpt::require_readable(test_case.data);
}

// The URL API's getters over the record.
// Appended rather than built with operator+, which trips a false -Wrestrict
// of GCC 12 in optimised builds.
std::string search_of(const Url& url)
{
    // A present but empty query gives "" exactly like a missing one; query "a" gives "?a".
    auto query = url.query();
    return query && !query->empty() ? std::string("?").append(*query) : std::string();
}
std::string hash_of(const Url& url)
{
    auto fragment = url.fragment();
    return fragment && !fragment->empty() ? std::string("#").append(*fragment) : std::string();
}
std::string port_of(const Url& url)
{
    // A missing port prints as "".
    return url.port() ? std::to_string(*url.port()) : "";
}
std::string host_of(const Url& url)
{
    // Example: host "example.com" with port 8080 gives "example.com:8080"; without a port just the
    // host.
    return std::string(url.host()) + (url.port() ? ":" + port_of(url) : "");
}

std::string getter(const Url& url, const std::string& name)
{
    // Maps each getter name of the URL API onto the record; an unknown name fails the test and
    // returns "".
    if (name == "href")
        return std::string(url.href());
    // The scheme is stored without its colon; the protocol getter adds one.
    if (name == "protocol")
        return std::string(url.scheme()) + ":";
    if (name == "username")
        return std::string(url.username());
    if (name == "password")
        return std::string(url.password());
    if (name == "host")
        return host_of(url);
    if (name == "hostname")
        return std::string(url.host());
    if (name == "port")
        return port_of(url);
    if (name == "pathname")
        return std::string(url.path());
    if (name == "search")
        return search_of(url);
    if (name == "hash")
        return hash_of(url);
    ADD_FAILURE() << "unknown getter " << name;
    return {};
}

// urltestdata.json: the href and every component, or the failure.
class UrlTestData : public testing::TestWithParam<Case> { };

TEST_P(UrlTestData, ParsesAsExpected)
{
    const Case& test_case = GetParam();
    require_readable(test_case);
    const json& data = test_case.data;
    const std::string input = data["input"].get<std::string>();
    // The base sits in an optional so its address can be passed; a base that fails to parse stops
    // the case.
    std::optional<Url> base;
    if (data["base"].is_string()) {
        auto parsed_base = Url::parse(data["base"].get<std::string>());
        ASSERT_TRUE(parsed_base) << "base " << data["base"] << " fails";
        base = *parsed_base;
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    // Cases marked "failure" only check that parsing fails; value() reads a missing key as false.
    if (data.value("failure", false)) {
        EXPECT_FALSE(url) << "input " << data["input"] << " parsed to " << (url ? url->href() : "");
        return;
    }
    ASSERT_TRUE(url) << "input " << data["input"] << " failed: " << url.error().message();
    // Each getter has its own EXPECT, so one mismatch still reports the others.
    for (const char* name : { "href", "protocol", "username", "password", "host", "hostname", "port", "pathname",
             "search", "hash" })
        EXPECT_EQ(getter(*url, name), data[name].get<std::string>()) << name << " of " << data["input"];
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, testing::ValuesIn(load_cases("urltestdata.json")), case_name);

// setters_tests.json: the URL API's setters, mapped onto the record's.
struct SetterCase {
    // Counts across all attributes in file order, keeping the generated names unique.
    size_t index;
    std::string attribute;
    json data;
};

// Lets gtest print the attribute and case JSON for a failing case instead of raw bytes.
void PrintTo(const SetterCase& test_case, std::ostream* os)
{
    *os << test_case.attribute << " " << test_case.data.dump();
}

std::vector<SetterCase> load_setter_cases()
{
    std::vector<SetterCase> cases;
    const std::string path = std::string(TAMSY_CONFORMANCE_DIR) + "/setters_tests.json";
    std::ifstream stream(path);
    // With exceptions off, a missing or malformed file gives a discarded value instead of
    // throwing; it becomes a single case marked "unreadable", so the suite fails rather than
    // running no tests.
    json document = json::parse(stream, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        cases.push_back({ 0, "", json { { "unreadable", path } } });
        return cases;
    }
    for (const auto& [attribute, entries] : document.items()) {
        // The "comment" key holds notes, not cases.
        if (attribute == "comment")
            continue;
        for (const json& entry : entries)
            cases.push_back({ cases.size(), attribute, entry });
    }
    return cases;
}

void apply_setter(Url& url, const std::string& attribute, std::string_view value)
{
    // The setters' results are discarded: only the getters read afterwards are checked.
    if (attribute == "href")
        (void)url.set_href(value);
    else if (attribute == "protocol")
        (void)url.set_protocol(value);
    else if (attribute == "username")
        (void)url.set_username(value);
    else if (attribute == "password")
        (void)url.set_password(value);
    else if (attribute == "host")
        (void)url.set_host(value);
    else if (attribute == "hostname")
        (void)url.set_hostname(value);
    else if (attribute == "port")
        (void)url.set_port(value);
    else if (attribute == "pathname")
        url.set_path(value);
    else if (attribute == "search") {
        // The API's search setter: empty removes, one leading '?' is dropped.
        if (value.empty())
            url.set_query(std::nullopt);
        else
            url.set_query(value.substr(value.front() == '?' ? 1 : 0));
    } else if (attribute == "hash") {
        // Mirrors the search setter: "" removes the fragment, while "#x" and "x" both set it to
        // "x".
        if (value.empty())
            url.set_fragment(std::nullopt);
        else
            url.set_fragment(value.substr(value.front() == '#' ? 1 : 0));
    }
}

class SettersTests : public testing::TestWithParam<SetterCase> { };

TEST_P(SettersTests, SetsAsExpected)
{
    const SetterCase& test_case = GetParam();
    // The marker case from an unreadable file fails here, so the fault is not hidden behind an
    // empty suite.
    ASSERT_FALSE(test_case.data.contains("unreadable")) << "conformance data unreadable";
    const json& data = test_case.data;
    auto url = Url::parse(data["href"].get<std::string>());
    ASSERT_TRUE(url) << data["href"];
    apply_setter(*url, test_case.attribute, data["new_value"].get<std::string>());
    // Only the getters listed in the case's "expected" object are compared.
    for (const auto& [name, expected] : data["expected"].items())
        EXPECT_EQ(getter(*url, name), expected.get<std::string>())
            << test_case.attribute << " = " << data["new_value"] << " on " << data["href"] << ": " << name;
}

INSTANTIATE_TEST_SUITE_P(Wpt, SettersTests, testing::ValuesIn(load_setter_cases()),
    [](const testing::TestParamInfo<SetterCase>& info) {
        // Gives names such as "href_0" or "protocol_12".
        return info.param.attribute + "_" + std::to_string(info.param.index);
    });

// Unicode 16.0 changed the IDNA mapping of some code points (the Georgian
// capitals U+10A0-U+10C5, U+1E9E, U+2132, U+2183, U+04C0, the Hangul fillers,
// U+17B4, U+17B5, U+180E, U+206A-U+206F, musical format characters) and added
// new ones. ICU before 76 carries older Unicode data, so these cases, which
// follow Unicode 16.0, cannot pass with it; they are skipped there.
constexpr bool icu_has_unicode_16 = U_ICU_VERSION_MAJOR_NUM >= 76;

// Indices into the toascii.json cases; needs_unicode_16 skips them only when ICU is older than 76.
constexpr std::array<size_t, 7> toascii_unicode_16_cases = { 59, 67, 74, 75, 76, 80, 81 };

// The same for IdnaTestV2.json; std::find scans the array in full, and its length is part of the
// type.
constexpr std::array<size_t, 74> idna_unicode_16_cases = { 64, 65, 355, 396, 397, 523, 524, 526, 530, 533, 536, 659,
    660, 662, 664, 667, 668, 672, 674, 949, 950, 954, 1070, 1071, 1170, 1171, 1278, 1279, 1280, 1281, 1336, 1337,
    1378, 1379, 1395, 1396, 1557, 1559, 1561, 1712, 1713, 1758, 1759, 1771, 1773, 1778, 1791, 1792, 1823, 1826,
    1827, 1830, 1831, 1834, 1835, 1839, 1840, 1841, 1842, 1912, 1913, 1987, 1991, 2029, 2335, 2336, 2433, 2526,
    2527, 2575, 2577, 2579, 2582, 2583 };

template<size_t N>
bool needs_unicode_16(const std::array<size_t, N>& cases, size_t index)
{
    // With ICU 76 or later this is false for every index, so nothing is skipped.
    return !icu_has_unicode_16 && std::find(cases.begin(), cases.end(), index) != cases.end();
}

// toascii.json: domain to ASCII through the parser and the host setters.
class ToAscii : public testing::TestWithParam<Case> { };

TEST_P(ToAscii, MapsHost)
{
    const Case& test_case = GetParam();
    require_readable(test_case);
    const json& data = test_case.data;
    if (needs_unicode_16(toascii_unicode_16_cases, test_case.index))
        GTEST_SKIP() << "follows Unicode 16.0 IDNA data; ICU " << U_ICU_VERSION << " has older data";
    const std::string input = data["input"].get<std::string>();
    auto url = Url::parse("https://" + input + "/x");
    auto setter_url = Url::parse("https://x/x");
    ASSERT_TRUE(setter_url);
    (void)setter_url->set_host(input);
    auto hostname_url = Url::parse("https://x/x");
    ASSERT_TRUE(hostname_url);
    (void)hostname_url->set_hostname(input);
    // Null output marks an invalid host: parsing must fail and both setters must leave the host
    // "x".
    if (data["output"].is_null()) {
        EXPECT_FALSE(url) << data["input"] << " gave " << (url ? url->host() : "");
        EXPECT_EQ(setter_url->host(), "x");
        EXPECT_EQ(hostname_url->host(), "x");
        return;
    }
    const std::string output = data["output"].get<std::string>();
    ASSERT_TRUE(url) << data["input"] << ": " << url.error().message();
    EXPECT_EQ(url->host(), output);
    // The path must still be "/x", so no part of the input was taken as path.
    EXPECT_EQ(url->path(), "/x");
    EXPECT_EQ(setter_url->host(), output);
    EXPECT_EQ(hostname_url->host(), output);
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAscii, testing::ValuesIn(load_cases("toascii.json")), case_name);

// IdnaTestV2.json: UTS #46 through the URL parser, as the web-platform-tests
// run it. Inputs that the URL parser cannot carry are skipped there too.
class IdnaTestV2 : public testing::TestWithParam<Case> { };

TEST_P(IdnaTestV2, MapsHost)
{
    const Case& test_case = GetParam();
    require_readable(test_case);
    const json& data = test_case.data;
    const std::string input = data["input"].get<std::string>();
    if (input.empty())
        GTEST_SKIP() << "an empty host cannot be given to the URL parser";
    if (has_lone_surrogate(data))
        GTEST_SKIP() << "a lone surrogate has no UTF-8 form";
    if (needs_unicode_16(idna_unicode_16_cases, test_case.index))
        GTEST_SKIP() << "follows Unicode 16.0 IDNA data; ICU " << U_ICU_VERSION << " has older data";
    auto url = Url::parse("https://" + input + "/x");
    if (data["output"].is_null()) {
        EXPECT_FALSE(url) << data["input"] << " gave " << (url ? url->host() : "");
        return;
    }
    const std::string output = data["output"].get<std::string>();
    ASSERT_TRUE(url) << data["input"] << ": " << url.error().message();
    EXPECT_EQ(url->host(), output) << data["input"];
    // href is checked too, so the serialized URL carries exactly the mapped host.
    EXPECT_EQ(url->href(), "https://" + output + "/x");
}

INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTestV2, testing::ValuesIn(load_cases("IdnaTestV2.json")), case_name);

// percent-encoding.json: the query and fragment sets of a special URL, UTF-8.
class PercentEncoding : public testing::TestWithParam<Case> { };

TEST_P(PercentEncoding, EncodesUtf8)
{
    const Case& test_case = GetParam();
    require_readable(test_case);
    const json& data = test_case.data;
    const std::string input = data["input"].get<std::string>();
    // Only the UTF-8 output is tested; other encodings in the data are ignored.
    const std::string output = data["output"]["utf-8"].get<std::string>();
    // The input goes into both query and fragment, and both must encode it the same way; for input
    // "a" the checks expect "?a" and "#a".
    auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url);
    EXPECT_EQ(search_of(*url), "?" + output);
    EXPECT_EQ(hash_of(*url), "#" + output);
}

INSTANTIATE_TEST_SUITE_P(Wpt, PercentEncoding, testing::ValuesIn(load_cases("percent-encoding.json")), case_name);

// urlencoded-parser-data.json: application/x-www-form-urlencoded pairs.
class UrlencodedParser : public testing::TestWithParam<Case> { };

TEST_P(UrlencodedParser, ParsesPairs)
{
    const Case& test_case = GetParam();
    require_readable(test_case);
    const json& data = test_case.data;
    auto pairs = tamsy::url::parse_form_urlencoded(data["input"].get<std::string>());
    tamsy::url::FormPairs expected;
    // Each output entry is a two-element array, [name, value].
    for (const json& pair : data["output"])
        expected.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    EXPECT_EQ(pairs, expected) << data["input"];
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlencodedParser, testing::ValuesIn(load_cases("urlencoded-parser-data.json")),
    case_name);

} // namespace
