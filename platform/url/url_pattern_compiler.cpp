#include "platform/url/url_pattern_compiler.h"

#include "platform/url/url_parser.h"
#include "platform/url/url_pattern_regex_parser.h"
#include "platform/url/url_pattern_string.h"

#include <utility>

namespace tamsy::url::pattern_detail {

namespace {

// A part's own matcher, without its prefix, suffix and modifier.
Result<Node, PatternError> part_matcher(const Part& part, const ComponentOptions& options)
{
    switch (part.type) {
    // Fast path: the two wildcards are built as the nodes that parsing
    // "[^<delimiter>]+?" and ".*" would give, without parsing them. Case does
    // not matter to either: the delimiter has no case, and "." takes letters
    // of both.
    case PartType::SegmentWildcard:
        return make_segment_wildcard(options.delimiter);
    case PartType::FullWildcard:
        return make_full_wildcard();
    case PartType::Regexp:
        return parse_regexp(part.value, options.ignore_case);
    case PartType::FixedText:
        break;
    }
    return make_literal(part.value, options.ignore_case);
}

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string, as a
// quantifier on the node.
Node with_modifier(Node node, PartModifier modifier)
{
    switch (modifier) {
    case PartModifier::None:
        return node;
    case PartModifier::Optional:
        return make_repeat(std::move(node), 0, 1, true);
    case PartModifier::ZeroOrMore:
        return make_repeat(std::move(node), 0, unbounded, true);
    case PartModifier::OneOrMore:
        return make_repeat(std::move(node), 1, unbounded, true);
    }
    return node;
}

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
// The program has the shape of the regular expression that the standard
// generates from the same parts ("^" ... "$", one capture per named or
// numbered part), built as nodes instead of text: a literal node is what
// escaping the text and parsing it back would give. The name list is
// gathered by compile_component.
Result<Node, PatternError> component_matcher(const std::vector<Part>& parts, const ComponentOptions& options)
{
    std::vector<Node> sequence;
    uint32_t capture = 0;
    // 3.
    for (const Part& part : parts) {
        // 3.1. Fixed text: "text", or "(?:text)" with the modifier.
        if (part.type == PartType::FixedText) {
            sequence.push_back(with_modifier(make_literal(part.value, options.ignore_case), part.modifier));
            continue;
        }
        // 3.2-3.6.
        auto matcher = part_matcher(part, options);
        if (!matcher)
            return unexpected(std::move(matcher).error());
        const uint32_t index = capture++;
        Node prefix = make_literal(part.prefix, options.ignore_case);
        Node suffix = make_literal(part.suffix, options.ignore_case);
        const bool repeated = part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
        // 3.7. Without prefix and suffix: "(R)?" or "((?:R)*)".
        if (part.prefix.empty() && part.suffix.empty()) {
            if (!repeated)
                sequence.push_back(with_modifier(make_capture(std::move(*matcher), index), part.modifier));
            else
                sequence.push_back(make_capture(with_modifier(std::move(*matcher), part.modifier), index));
            continue;
        }
        // 3.8. Once at most: "(?:prefix(R)suffix)?".
        if (!repeated) {
            std::vector<Node> group;
            group.push_back(std::move(prefix));
            group.push_back(make_capture(std::move(*matcher), index));
            group.push_back(std::move(suffix));
            sequence.push_back(with_modifier(make_concat(std::move(group)), part.modifier));
            continue;
        }
        // 3.9-3.23. Repeated: "(?:prefix((?:R)(?:suffix prefix (?:R))*)suffix)?"
        // for "*", without the final "?" for "+".
        std::vector<Node> again;
        again.push_back(make_literal(part.suffix, options.ignore_case));
        again.push_back(make_literal(part.prefix, options.ignore_case));
        auto second = part_matcher(part, options);
        if (!second)
            return unexpected(std::move(second).error());
        again.push_back(std::move(*second));
        std::vector<Node> repetitions;
        repetitions.push_back(std::move(*matcher));
        repetitions.push_back(make_repeat(make_concat(std::move(again)), 0, unbounded, true));
        std::vector<Node> group;
        group.push_back(std::move(prefix));
        group.push_back(make_capture(make_concat(std::move(repetitions)), index));
        group.push_back(std::move(suffix));
        Node whole = make_concat(std::move(group));
        if (part.modifier == PartModifier::ZeroOrMore)
            whole = make_repeat(std::move(whole), 0, 1, true);
        sequence.push_back(std::move(whole));
    }
    // 1, 4. The program matches the whole input.
    return make_concat(std::move(sequence));
}

} // namespace

// https://urlpattern.spec.whatwg.org/#compile-a-component
Result<CompiledComponent, PatternError> compile_component(std::string_view input, EncodingCallback encode,
    const ComponentOptions& options)
{
    // 1.
    auto parts = parse_pattern_string(input, options, encode);
    if (!parts)
        return unexpected(std::move(parts).error());
    // 2. The matcher, and the names of the non-fixed parts in order.
    auto matcher = component_matcher(*parts, options);
    if (!matcher)
        return unexpected(std::move(matcher).error());
    std::vector<std::string> names;
    // 8-9.
    bool has_regexp_groups = false;
    for (const Part& part : *parts) {
        if (part.type != PartType::FixedText)
            names.push_back(part.name);
        if (part.type == PartType::Regexp)
            has_regexp_groups = true;
    }
    // 3-6. Ignoring case is in the nodes; compiling fails where creating the
    // regular expression would throw.
    auto program = Program::compile(*matcher, static_cast<uint32_t>(names.size()));
    if (!program)
        return unexpected(std::move(program).error());
    // 7, 10.
    CompiledComponent component { generate_pattern_string(*parts, options), std::move(*program), std::move(names),
        has_regexp_groups, CompiledComponent::Shape::General, {} };
    // Fast path: a lone full wildcard after a literal prefix, or lone fixed
    // text, matched case-sensitively, is tested without the machine (see
    // CompiledComponent::test). No parts at all match only the empty text.
    if (parts->size() == 1) {
        const Part& only = parts->front();
        if (only.type == PartType::FullWildcard && only.modifier == PartModifier::None && only.suffix.empty()
            && options.ignore_case == IgnoreCase::No) {
            component.shape = CompiledComponent::Shape::PrefixThenAnything;
            component.literal = only.prefix;
        } else if (only.type == PartType::FixedText && only.modifier == PartModifier::None
            && options.ignore_case == IgnoreCase::No) {
            component.shape = CompiledComponent::Shape::Literal;
            component.literal = only.value;
        }
    } else if (parts->empty()) {
        component.shape = CompiledComponent::Shape::Literal;
    }
    return component;
}

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_special_scheme(const CompiledComponent& protocol)
{
    // 1-3. The special schemes are the URL parser's table.
    return std::any_of(detail::special_schemes.begin(), detail::special_schemes.end(),
        [&](const detail::SpecialScheme& scheme) { return protocol.test(scheme.name); });
}

} // namespace tamsy::url::pattern_detail
