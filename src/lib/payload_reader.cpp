/*
 * Turns a parsed JSON value into one of the four payload records and reports failures in the
 * decoder's wording. read_payload takes the record's key table from field_keys and has
 * read_payload_fields find and kind-check every field, in either the object form or the positional
 * array form. Only then does it copy each value into its member through the member pointers of
 * RecordFields. A payload is built only when every field was found with the right kind.
 */
#include "src/lib/payload_reader.h"

#include "src/lib/record_fields.h"
#include "src/lib/record_writers.h"

#include <nlohmann/json.hpp>

#include <array>
#include <type_traits>
#include <utility>

namespace tamsy_corvel_desktop_lib {

namespace {

using tamsy::Result;
using tamsy::unexpected;
using json = nlohmann::json;

// A payload's fields are texts, and one boolean.
std::string_view expected_text(FieldKind kind)
{
    // Payload records hold only Text and Boolean fields, which read_payload asserts, so every kind
    // other than Boolean is read as a string here.
    return kind == FieldKind::Boolean ? "a boolean" : "a string";
}

// How the decoder messages name a value that is not what was expected.
std::string describe_value(const json& value)
{
    // Only the wrong value is named here. For example, an integer 5 gives "integer `5`", and a
    // string is shown as append_json_string writes it.
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string: {
        std::string text = "string ";
        append_json_string(text, value.get_ref<const std::string&>());
        return text;
    }
    case json::value_t::object:
        return "map";
    case json::value_t::array:
        return "sequence";
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return "unknown value";
}

} // namespace

std::string invalid_type(const json& found, std::string_view expected)
{
    return "invalid type: " + describe_value(found) + ", expected " + std::string(expected);
}

namespace {

std::string invalid_length(std::size_t length, std::string_view expected)
{
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

bool has_kind(const json& value, FieldKind kind)
{
    return kind == FieldKind::Boolean ? value.is_boolean() : value.is_string();
}

// Finds the value of every field, in declaration order, or the decoder message.
template<std::size_t N>
Result<std::array<const json*, N>, std::string> read_payload_fields(
    const json& value, std::string_view record_name, const std::array<FieldKey, N>& fields)
{
    std::array<const json*, N> found {};
    if (value.is_object()) {
        // The object's members iterate in byte order of their keys, which is
        // the order in which kinds are checked; missing fields come after.
        for (auto member = value.begin(); member != value.end(); ++member) {
            for (std::size_t i = 0; i < N; ++i) {
                if (member.key() != fields[i].name)
                    continue;
                // The first member of the wrong kind ends the read, so when several fields are bad
                // the message names the one with the smallest key. Keys that are not in the table
                // are ignored.
                if (!has_kind(*member, fields[i].kind))
                    return unexpected(invalid_type(*member, expected_text(fields[i].kind)));
                found[i] = &*member;
            }
        }
        // Missing fields are reported in declaration order, and only after every field that is
        // present has passed its kind check.
        for (std::size_t i = 0; i < N; ++i) {
            if (!found[i])
                return unexpected("missing field `" + std::string(fields[i].name) + "`");
        }
        return found;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < N; ++i) {
            // A short array fails at the first absent index. For example, ["a"] for LoginPayload
            // gives "invalid length 1, expected struct LoginPayload with 2 elements".
            if (i >= value.size()) {
                std::string expected = "struct " + std::string(record_name) + " with " + std::to_string(N)
                    + (N == 1 ? " element" : " elements");
                return unexpected(invalid_length(value.size(), expected));
            }
            const json& element = value[i];
            if (!has_kind(element, fields[i].kind))
                return unexpected(invalid_type(element, expected_text(fields[i].kind)));
            found[i] = &element;
        }
        // Extra elements are checked only after all N fields have passed, so a too-long array that
        // also has a bad element reports the type error.
        if (value.size() > N)
            return unexpected(invalid_length(value.size(), "fewer elements in array"));
        return found;
    }
    // A value that is neither an object nor an array gets this error. For example, a bare 5 gives
    // "invalid type: integer `5`, expected struct LoginPayload".
    return unexpected(invalid_type(value, "struct " + std::string(record_name)));
}

} // namespace

template<typename Payload>
tamsy::Result<Payload, std::string> read_payload(const json& value)
{
    // The table is built once per Payload from the same lists that for_each_field walks, so index
    // i names the same field in both.
    static constexpr auto keys = field_keys<Payload>();
    auto found = read_payload_fields(value, RecordFields<Payload>::name, keys);
    if (!found)
        return unexpected(std::move(found).error());
    Payload payload;
    for_each_field<Payload>([&](const auto& field, std::size_t index) {
        using Field = std::remove_cvref_t<decltype(field)>;
        static_assert(Field::kind == FieldKind::Text || Field::kind == FieldKind::Boolean);
        // The kind was already checked in read_payload_fields, so get is asked only for the type
        // that the value holds.
        payload.*field.member = (*found)[index]->template get<typename Field::Type>();
    });
    return payload;
}

// Only these four records can be read: the template is defined in this file, so any other Payload
// fails to link.
template tamsy::Result<LoginPayload, std::string> read_payload<LoginPayload>(const json&);
template tamsy::Result<RegisterPayload, std::string> read_payload<RegisterPayload>(const json&);
template tamsy::Result<ForgotPasswordPayload, std::string> read_payload<ForgotPasswordPayload>(const json&);
template tamsy::Result<ResetPasswordPayload, std::string> read_payload<ResetPasswordPayload>(const json&);

} // namespace tamsy_corvel_desktop_lib
