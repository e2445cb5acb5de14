// URL patterns against the web-platform-tests data: one parameterised test
// over every case of the file, each case named by its index. Constructor
// strings and dictionaries both go through the real compiler and matcher.

#include "platform/url/url_pattern.h"
#include "tests/url/wpt_cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using tamsy::url::ComponentMatch;
using tamsy::url::IgnoreCase;
using tamsy::url::PatternComponent;
using tamsy::url::Url;
using tamsy::url::UrlPattern;
using tamsy::url::UrlPatternInit;
using tamsy::url::UrlPatternOptions;
using tamsy::url::UrlPatternResult;

using tamsy::test::wpt::case_name;
using tamsy::test::wpt::Case;

// Pattern inputs are strings of Unicode scalar values: a lone UTF-16
// surrogate escape in the data becomes U+FFFD on the way in, as it does for
// the web's URLPattern.
std::vector<Case> load_cases(const std::string& file)
{
    return tamsy::test::wpt::load_cases(file, "\\ufffd");
}

constexpr std::array<PatternComponent, 8> components { PatternComponent::Protocol, PatternComponent::Username,
    PatternComponent::Password, PatternComponent::Hostname, PatternComponent::Port, PatternComponent::Pathname,
    PatternComponent::Search, PatternComponent::Hash };

std::optional<std::string>& field(UrlPatternInit& init, PatternComponent c)
{
    switch (c) {
    case PatternComponent::Protocol:
        return init.protocol;
    case PatternComponent::Username:
        return init.username;
    case PatternComponent::Password:
        return init.password;
    case PatternComponent::Hostname:
        return init.hostname;
    case PatternComponent::Port:
        return init.port;
    case PatternComponent::Pathname:
        return init.pathname;
    case PatternComponent::Search:
        return init.search;
    case PatternComponent::Hash:
        break;
    }
    return init.hash;
}

UrlPatternInit init_from(const json& dict)
{
    UrlPatternInit init;
    for (PatternComponent c : components) {
        std::string name(pattern_component_name(c));
        if (dict.contains(name))
            field(init, c) = dict[name].get<std::string>();
    }
    if (dict.contains("baseURL"))
        init.base_url = dict["baseURL"].get<std::string>();
    return init;
}

// The harness's view of "given": JavaScript truthiness of a string field.
std::optional<std::string> truthy_string(const json& object, const std::string& key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return std::nullopt;
    auto value = object[key].get<std::string>();
    if (value.empty())
        return std::nullopt;
    return value;
}

std::string base_component(const Url& base, PatternComponent c)
{
    switch (c) {
    case PatternComponent::Protocol:
        return std::string(base.scheme());
    case PatternComponent::Username:
        return std::string(base.username());
    case PatternComponent::Password:
        return std::string(base.password());
    case PatternComponent::Hostname:
        return std::string(base.host());
    case PatternComponent::Port:
        return base.port() ? std::to_string(*base.port()) : "";
    case PatternComponent::Pathname:
        return std::string(base.path());
    case PatternComponent::Search:
        return std::string(base.query().value_or(""));
    case PatternComponent::Hash:
        break;
    }
    return std::string(base.fragment().value_or(""));
}

bool listed(const json& list, const std::string& name)
{
    return list.is_array() && std::find(list.begin(), list.end(), json(name)) != list.end();
}

// The pattern string the harness expects for a component it does not list.
std::string expected_pattern(const json& test_case, const json& input, const std::optional<Url>& base,
    PatternComponent c)
{
    const std::string name(pattern_component_name(c));
    const json& expected = test_case["expected_obj"];
    if (auto v = truthy_string(expected, name))
        return *v;
    if (listed(test_case.value("exactly_empty_components", json::array()), name))
        return "";
    if (auto v = truthy_string(input, name))
        return *v;
    if (base) {
        static const std::map<PatternComponent, std::vector<std::string>> earlier {
            { PatternComponent::Hostname, { "protocol" } },
            { PatternComponent::Port, { "protocol", "hostname" } },
            { PatternComponent::Pathname, { "protocol", "hostname", "port" } },
            { PatternComponent::Search, { "protocol", "hostname", "port", "pathname" } },
            { PatternComponent::Hash, { "protocol", "hostname", "port", "pathname", "search" } },
        };
        if (c == PatternComponent::Username || c == PatternComponent::Password)
            return "*";
        auto it = earlier.find(c);
        if (it != earlier.end() && input.is_object()) {
            for (const auto& e : it->second) {
                if (input.contains(e))
                    return "*";
            }
        }
        std::string value = base_component(*base, c);
        if (!value.empty())
            return value;
    }
    return "*";
}

using Groups = std::map<std::string, std::optional<std::string>>;

Groups groups_of(const ComponentMatch& match)
{
    Groups groups;
    for (const auto& [name, value] : match.groups)
        groups[name] = value;
    return groups;
}

Groups groups_from(const json& object)
{
    Groups groups;
    for (const auto& [name, value] : object.items())
        groups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
    return groups;
}

std::string describe(const Groups& groups)
{
    std::string out = "{";
    for (const auto& [name, value] : groups)
        out += " " + name + "=" + (value ? "\"" + *value + "\"" : "undefined");
    return out + " }";
}

class UrlPatternConformance : public testing::TestWithParam<Case> { };

TEST_P(UrlPatternConformance, Case)
{
    const json& test_case = GetParam().data;
    tamsy::test::wpt::require_readable(test_case);
    if (HasFatalFailure())
        return;
    SCOPED_TRACE(test_case.dump());

    // Constructor arguments: (input, baseURL?, options?) or (input, options).
    const json& args = test_case["pattern"];
    json input = args.empty() ? json::object() : args[0];
    std::optional<std::string> base_text;
    UrlPatternOptions options;
    bool bad_arguments = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].is_string()) {
            if (i == 1)
                base_text = args[i].get<std::string>();
            else
                bad_arguments = true;
        } else if (args[i].is_object()) {
            // An options dictionary followed by anything is the three-argument
            // form with a dictionary where the base URL text belongs.
            if (i + 1 < args.size())
                bad_arguments = true;
            if (args[i].value("ignoreCase", false))
                options.ignore_case = IgnoreCase::Yes;
        }
    }

    std::optional<UrlPattern> pattern;
    std::string error;
    if (!bad_arguments) {
        if (input.is_string()) {
            auto created = UrlPattern::create(input.get<std::string>(), base_text, options);
            if (created)
                pattern = std::move(*created);
            else
                error = created.error().message;
        } else if (!base_text) {
            auto created = UrlPattern::create(init_from(input), options);
            if (created)
                pattern = std::move(*created);
            else
                error = created.error().message;
        }
    }

    const json expected_obj = test_case.value("expected_obj", json());
    if (expected_obj == "error") {
        EXPECT_FALSE(pattern) << "compiled, but should have failed";
        return;
    }
    ASSERT_TRUE(pattern) << "failed to compile: " << error;

    if (expected_obj.is_object()) {
        std::optional<Url> base;
        std::optional<std::string> base_source = input.is_object() ? truthy_string(input, "baseURL") : base_text;
        if (base_source) {
            auto parsed = Url::parse(*base_source);
            if (parsed)
                base = std::move(*parsed);
        }
        for (PatternComponent c : components) {
            EXPECT_EQ(pattern->pattern_string(c), expected_pattern(test_case, input, base, c))
                << "component " << pattern_component_name(c);
        }
    }

    if (!test_case.contains("expected_match"))
        return;
    const json& expected_match = test_case["expected_match"];
    json inputs = test_case.value("inputs", json::array());
    if (inputs.empty())
        inputs.push_back(json::object());

    bool threw = false;
    std::optional<UrlPatternResult> result;
    if (inputs[0].is_string()) {
        std::optional<std::string> input_base;
        if (inputs.size() > 1)
            input_base = inputs[1].get<std::string>();
        result = pattern->exec(inputs[0].get<std::string>(), input_base);
        EXPECT_EQ(pattern->test(inputs[0].get<std::string>(), input_base), result.has_value());
    } else if (inputs.size() > 1) {
        // A dictionary input with a separate base URL text is a type error.
        threw = true;
    } else {
        result = pattern->exec(init_from(inputs[0]));
    }

    if (expected_match == "error") {
        EXPECT_TRUE(threw);
        return;
    }
    ASSERT_FALSE(threw);
    if (expected_match.is_null()) {
        EXPECT_FALSE(result) << "matched, but should not have";
        return;
    }
    ASSERT_TRUE(result) << "did not match";
    const json empty_components = test_case.value("exactly_empty_components", json::array());
    for (PatternComponent c : components) {
        const std::string name(pattern_component_name(c));
        json expected;
        if (expected_match.contains(name)) {
            expected = expected_match[name];
        } else if (listed(empty_components, name)) {
            expected = json { { "input", "" }, { "groups", json::object() } };
        } else {
            expected = json { { "input", "" }, { "groups", { { "0", "" } } } };
        }
        const ComponentMatch& actual = (*result)[c];
        EXPECT_EQ(actual.input, expected["input"].get<std::string>()) << "component " << name;
        Groups want = groups_from(expected["groups"]);
        Groups got = groups_of(actual);
        EXPECT_EQ(got, want) << "component " << name << " groups " << describe(got) << " want " << describe(want);
    }
}

INSTANTIATE_TEST_SUITE_P(UrlPatternTestData, UrlPatternConformance,
    testing::ValuesIn(load_cases("urlpatterntestdata.json")), case_name);

} // namespace
