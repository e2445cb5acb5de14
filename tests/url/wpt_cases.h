#pragma once

// The web-platform-tests data as the conformance tests read it: the object
// cases of one file, each with its index. The data lies where the build says
// (TAMSY_CONFORMANCE_DIR); a file that cannot be read gives one case that
// names it and fails, so that a set but broken data directory is loud.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tamsy::test::wpt {

struct Case {
    size_t index;
    nlohmann::json data;
};

inline void PrintTo(const Case& test_case, std::ostream* os)
{
    *os << "case " << test_case.index << ": " << test_case.data.dump();
}

inline std::string case_name(const testing::TestParamInfo<Case>& info)
{
    return "case_" + std::to_string(info.param.index);
}

// Lone UTF-16 surrogate escapes (\uD800 alone) have no UTF-8 form and the
// JSON reader refuses them: each becomes `replacement` (a JSON text), pairs
// stay as they are.
inline std::string replace_lone_surrogates(std::string_view text, std::string_view replacement)
{
    auto surrogate_at = [&](size_t i, char first, char last) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u' || (text[i + 2] | 0x20) != 'd')
            return false;
        char c = static_cast<char>(text[i + 3] | 0x20);
        return c >= first && c <= last;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Any other escape (an escaped backslash among them) is copied whole.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
            out.append(text, i, 2);
            ++i;
        } else if (surrogate_at(i, '8', 'b') && surrogate_at(i + 6, 'c', 'f')) {
            out.append(text, i, 12);
            i += 11;
        } else if (surrogate_at(i, '8', 'f')) {
            out.append(replacement);
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::vector<Case> load_cases(const std::string& file, std::string_view lone_surrogate_replacement)
{
    const std::string path = std::string(TAMSY_CONFORMANCE_DIR) + "/" + file;
    std::ifstream stream(path);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto document = stream.bad() || text.empty()
        ? nlohmann::json(nlohmann::json::value_t::discarded)
        : nlohmann::json::parse(replace_lone_surrogates(text, lone_surrogate_replacement), nullptr, false);
    std::vector<Case> cases;
    if (document.is_discarded() || !document.is_array()) {
        cases.push_back({ 0, nlohmann::json { { "unreadable", path } } });
        return cases;
    }
    for (const auto& entry : document) {
        if (entry.is_object())
            cases.push_back({ cases.size(), entry });
    }
    return cases;
}

inline void require_readable(const nlohmann::json& data)
{
    ASSERT_FALSE(data.contains("unreadable")) << "conformance data unreadable: " << data["unreadable"].get<std::string>();
}

} // namespace tamsy::test::wpt
