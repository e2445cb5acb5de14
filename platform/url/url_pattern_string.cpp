#include "platform/url/url_pattern_string.h"

#include "platform/url/url_pattern_tokenizer.h"

namespace tamsy::url::pattern_detail {

namespace {

bool is_ascii_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
std::string_view modifier_string(PartModifier modifier)
{
    switch (modifier) {
    case PartModifier::Optional:
        return "?";
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::OneOrMore:
        return "+";
    case PartModifier::None:
        break;
    }
    return "";
}

// A backslash before each of the special characters. They are ASCII, so
// going byte by byte never splits a code point.
std::string escape_with_backslash(std::string_view input, std::string_view specials)
{
    std::string result;
    for (char c : input) {
        if (specials.find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

} // namespace

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input)
{
    return escape_with_backslash(input, "+*?:{}()\\");
}

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input)
{
    return escape_with_backslash(input, ".+*?^${}()[]|/\\");
}

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options)
{
    // 1.
    std::string result;
    // 3.
    for (size_t index = 0; index < parts.size(); ++index) {
        // 3.1-3.3.
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        // 3.4. Fixed text, in a group when it has a modifier.
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_pattern_string(part.value);
            } else {
                result += '{';
                result += escape_pattern_string(part.value);
                result += '}';
                result += modifier_string(part.modifier);
            }
            continue;
        }
        // 3.5-3.6.
        const bool custom_name = !is_ascii_digit(first_code_point(part.name));
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // 3.7. A following text or numbered group would otherwise read as
        // part of the name.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard
            && part.modifier == PartModifier::None && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::FixedText)
                needs_grouping = is_valid_name_code_point(first_code_point(next->value), NamePosition::Rest);
            else
                needs_grouping = is_ascii_digit(first_code_point(next->name));
        }
        // 3.8. A preceding text ending in the prefix code point would
        // otherwise be taken as this part's prefix. The prefix is ASCII, so
        // comparing the text's last byte is comparing its last code point.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::FixedText
            && !previous->value.empty() && !options.prefix.empty()
            && previous->value.back() == options.prefix.front()) {
            needs_grouping = true;
        }
        // 3.9-3.11.
        if (needs_grouping)
            result += '{';
        result += escape_pattern_string(part.prefix);
        if (custom_name) {
            result += ':';
            result += part.name;
        }
        // 3.12-3.14. The matcher, as short as it can be written.
        if (part.type == PartType::Regexp) {
            result += '(';
            result += part.value;
            result += ')';
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += '(';
            result += generate_segment_wildcard_regexp(options);
            result += ')';
        } else if (part.type == PartType::FullWildcard) {
            if (!custom_name
                && (!previous || previous->type == PartType::FixedText || previous->modifier != PartModifier::None
                    || needs_grouping || !part.prefix.empty())) {
                result += '*';
            } else {
                result += '(';
                result += full_wildcard_regexp_value;
                result += ')';
            }
        }
        // 3.15. A suffix that could continue the name is escaped off it.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()
            && is_valid_name_code_point(first_code_point(part.suffix), NamePosition::Rest)) {
            result += '\\';
        }
        // 3.16-3.18.
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += '}';
        result += modifier_string(part.modifier);
    }
    // 4.
    return result;
}

} // namespace tamsy::url::pattern_detail
