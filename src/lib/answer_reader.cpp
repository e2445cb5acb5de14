/*
 * Decodes a service answer body into one of three records by driving a streaming JSON grammar
 * reader with an event handler. AnswerReader is a state machine fed by the grammar's callbacks: it
 * takes the record either as an object keyed by field names or as an array of values in field
 * order, collects one string per field and an optional map of field errors, and skips members it
 * does not know. read_answer_values returns the first failure text, and read_answer then moves the
 * collected values into the record's members according to each field's kind.
 */
#include "src/lib/answer_reader.h"

#include "src/lib/json_grammar_reader.h"
#include "src/lib/record_fields.h"

#include <array>
#include <span>
#include <type_traits>
#include <utility>

namespace tamsy_corvel_desktop_lib {

namespace {

using tamsy::Result;
using tamsy::unexpected;

// One slot per field, in field order; a slot stays empty when its field was absent or null, and
// `errors` is set only when an errors object was read.
struct AnswerValues {
    std::vector<std::optional<std::string>> strings;
    std::optional<FieldErrors> errors;
};

// Builds one answer record from the grammar reader's tokens. A member whose
// key is not the record's is skipped whatever its value holds.
class AnswerReader {
public:
    // m_seen serves the object form's duplicate and missing-field checks; the array form fills by
    // position and leaves it untouched.
    AnswerReader(std::string_view record_name, std::span<const FieldKey> fields)
        : m_record_name(record_name)
        , m_fields(fields)
        , m_seen(fields.size(), false)
    {
        m_values.strings.resize(fields.size());
    }

    // Done is reached only when the top-level object or array closes cleanly, so a lone scalar or
    // a body cut short is never finished.
    bool finished() const { return m_state == State::Done; }
    const std::string& failure() const { return m_failure; }
    AnswerValues take_values() { return std::move(m_values); }

    bool null() { return scalar("null", Scalar::Null); }
    // Booleans and numbers suit no field; their text only shapes the failure, e.g. `invalid type:
    // integer `7`, expected a string`.
    bool boolean(bool value) { return scalar(value ? "boolean `true`" : "boolean `false`", Scalar::Other); }
    bool number(std::string_view text, bool integer)
    {
        return scalar((integer ? "integer `" : "floating point `") + std::string(text) + "`", Scalar::Other);
    }

    bool string(std::string& value, bool lone_surrogate)
    {
        return scalar("string", Scalar::String, &value, lone_surrogate);
    }

    // An object is the record itself at the top, a nested part of a skipped member, or the value
    // of the errors field; anywhere else it fails.
    bool start_object()
    {
        switch (m_state) {
        case State::Top:
            m_state = State::ObjectKey;
            m_form = Form::Object;
            return true;
        case State::Skip:
            ++m_skip_depth;
            return true;
        case State::FieldValue:
        case State::ArrayElement:
            // In the array form this rejects a value past the last field before its type is looked
            // at.
            if (!take_array_slot())
                return false;
            if (m_fields[m_field].kind != FieldKind::OptionalFieldErrors)
                return fail(invalid_type_message("map", "a string"));
            // Clearing leaves the map empty even if an earlier errors value was moved out of it.
            m_errors.clear();
            m_state = State::ErrorsKey;
            return true;
        default:
            return fail(invalid_type_message("map", "a sequence"));
        }
    }

    bool key(std::string& name, bool lone_surrogate)
    {
        switch (m_state) {
        case State::Skip:
            return true;
        case State::ObjectKey:
            // A key with a lone surrogate equals no field's name.
            for (std::size_t i = 0; i < m_fields.size() && !lone_surrogate; ++i) {
                if (m_fields[i].name != name)
                    continue;
                // A repeated known key fails, while each repeat of an unknown key is simply
                // skipped again.
                if (m_seen[i])
                    return fail("duplicate field `" + name + "`");
                m_seen[i] = true;
                m_field = i;
                m_state = State::FieldValue;
                return true;
            }
            // An unknown key's value is skipped; depth 0 means that value has not opened anything
            // yet.
            m_state = State::Skip;
            m_skip_depth = 0;
            return true;
        case State::ErrorsKey:
            if (lone_surrogate)
                return fail(lone_surrogate_message());
            m_errors_key = std::move(name);
            m_state = State::ErrorsListStart;
            return true;
        default:
            return fail("unexpected key");
        }
    }

    bool end_object()
    {
        switch (m_state) {
        case State::Skip:
            return skip_end();
        case State::ObjectKey:
            // Only Text fields are required; OptionalText and errors fields may be absent and stay
            // empty.
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (!m_seen[i] && m_fields[i].kind == FieldKind::Text)
                    return fail("missing field `" + std::string(m_fields[i].name) + "`");
            }
            m_state = State::Done;
            return true;
        case State::ErrorsKey:
            // The errors object closing completes the errors field's value.
            m_values.errors = std::move(m_errors);
            return value_done();
        default:
            return fail("unexpected end of object");
        }
    }

    bool start_array()
    {
        switch (m_state) {
        case State::Top:
            m_state = State::ArrayElement;
            m_form = Form::Array;
            m_field = 0;
            return true;
        case State::Skip:
            ++m_skip_depth;
            return true;
        case State::FieldValue:
        case State::ArrayElement:
            if (!take_array_slot())
                return false;
            // No field takes an array as its value; arrays are accepted only as a name's list
            // inside the errors map.
            return fail(invalid_type_message("sequence",
                m_fields[m_field].kind == FieldKind::OptionalFieldErrors ? "a map" : "a string"));
        case State::ErrorsListStart:
            m_errors_list.clear();
            m_state = State::ErrorsItem;
            return true;
        default:
            return fail(invalid_type_message("sequence", "a string"));
        }
    }

    bool end_array()
    {
        switch (m_state) {
        case State::Skip:
            return skip_end();
        case State::ArrayElement:
            // Too few elements fail with the count seen: two values for a three-field record give
            // `invalid length 2, expected struct <name> with 3 elements`.
            if (m_field < m_fields.size())
                return fail(invalid_length_message(m_field));
            m_state = State::Done;
            return true;
        case State::ErrorsItem:
            // A name given twice inside `errors` keeps its later list.
            m_errors[std::move(m_errors_key)] = std::move(m_errors_list);
            m_errors_key.clear();
            m_errors_list.clear();
            m_state = State::ErrorsKey;
            return true;
        default:
            return fail("unexpected end of array");
        }
    }

private:
    // Top: nothing read; ObjectKey: awaiting a key or the record's close; FieldValue: awaiting a
    // known field's value; ArrayElement: awaiting the next positional value or the close; Skip:
    // inside an unknown member's value; ErrorsKey, ErrorsListStart, ErrorsItem: inside the errors
    // map at a name, before its list, within its list; Done: record closed.
    enum class State {
        Top,
        ObjectKey,
        FieldValue,
        ArrayElement,
        Skip,
        ErrorsKey,
        ErrorsListStart,
        ErrorsItem,
        Done,
    };
    // Remembers the top-level form so value_done knows whether to advance the position or go back
    // to keys.
    enum class Form {
        None,
        Object,
        Array,
    };
    enum class Scalar {
        Null,
        String,
        Other,
    };

    // read_answer_values reports this text when the grammar reader has none of its own.
    bool fail(std::string message)
    {
        m_failure = std::move(message);
        return false;
    }

    std::string invalid_type_message(std::string_view found, std::string_view expected) const
    {
        return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
    }

    std::string invalid_length_message(std::size_t length) const
    {
        std::string expected = "struct " + std::string(m_record_name) + " with " + std::to_string(m_fields.size())
            + (m_fields.size() == 1 ? " element" : " elements");
        return "invalid length " + std::to_string(length) + ", expected " + expected;
    }

    // The record's texts are UTF-8, which cannot hold a lone surrogate.
    static std::string lone_surrogate_message() { return "lone surrogate in a text the record keeps"; }

    // In the array form, a value past the last field is one too many.
    bool take_array_slot()
    {
        // Counts the extra value: a one-field record given two values fails with `invalid length
        // 2, expected 1 element in sequence`.
        if (m_state == State::ArrayElement && m_field >= m_fields.size())
            return fail("invalid length " + std::to_string(m_field + 1) + ", expected " + std::to_string(m_fields.size())
                + (m_fields.size() == 1 ? " element in sequence" : " elements in sequence"));
        return true;
    }

    // A field's value has been read completely.
    bool value_done()
    {
        // Reached only for the record's own fields, never for skipped values or items of an errors
        // list.
        if (m_form == Form::Array) {
            ++m_field;
            m_state = State::ArrayElement;
        } else {
            m_state = State::ObjectKey;
        }
        return true;
    }

    // Any value but an object or an array; `text` is the value of a string.
    bool scalar(std::string found, Scalar kind, std::string* text = nullptr, bool lone_surrogate = false)
    {
        switch (m_state) {
        case State::Skip:
            return skip_scalar();
        case State::FieldValue:
        case State::ArrayElement: {
            if (!take_array_slot())
                return false;
            const FieldKey& field = m_fields[m_field];
            // A string fills any text field; null is taken by OptionalText and the errors field
            // and leaves the slot empty, so `"message": null` on an optional field leaves it
            // unset.
            if (kind == Scalar::String && field.kind != FieldKind::OptionalFieldErrors) {
                if (lone_surrogate)
                    return fail(lone_surrogate_message());
                m_values.strings[m_field] = std::move(*text);
                return value_done();
            }
            if (kind == Scalar::Null && field.kind != FieldKind::Text)
                return value_done();
            return fail(invalid_type_message(found, field.kind == FieldKind::OptionalFieldErrors ? "a map" : "a string"));
        }
        case State::Top:
            // A top-level scalar cannot be a record: `null` fails with `invalid type: null,
            // expected struct <name>`.
            return fail(invalid_type_message(found, "struct " + std::string(m_record_name)));
        case State::ErrorsItem:
            if (kind != Scalar::String)
                return fail(invalid_type_message(found, "a string"));
            if (lone_surrogate)
                return fail(lone_surrogate_message());
            m_errors_list.push_back(std::move(*text));
            return true;
        default:
            return fail(invalid_type_message(found, "a sequence"));
        }
    }

    // A scalar that is an unknown member's whole value ends the skip at once; nested deeper, it
    // changes nothing.
    bool skip_scalar()
    {
        if (m_skip_depth == 0)
            m_state = State::ObjectKey;
        return true;
    }

    bool skip_end()
    {
        // Each opening in the skipped value raised the depth, so it returns to zero when the
        // outermost one closes: unknown value `{"a":[1]}` goes 1, 2, 1, 0.
        if (--m_skip_depth == 0)
            m_state = State::ObjectKey;
        return true;
    }

    std::string_view m_record_name;
    std::span<const FieldKey> m_fields;
    std::vector<bool> m_seen;
    AnswerValues m_values;
    State m_state { State::Top };
    Form m_form { Form::None };
    std::size_t m_field { 0 };
    std::size_t m_skip_depth { 0 };
    FieldErrors m_errors;
    std::string m_errors_key;
    std::vector<std::string> m_errors_list;
    std::string m_failure;
};

Result<AnswerValues, std::string> read_answer_values(
    std::string_view body, std::string_view record_name, std::span<const FieldKey> fields)
{
    AnswerReader reader(record_name, fields);
    JsonGrammarReader grammar(body, reader);
    // A grammar failure is reported first since it names a malformed body, then the reader's own
    // failure, and otherwise `unreadable body`.
    if (!grammar.read() || !reader.finished()) {
        if (!grammar.failure().empty())
            return unexpected(grammar.failure());
        if (!reader.failure().empty())
            return unexpected(reader.failure());
        return unexpected(std::string("unreadable body"));
    }
    return reader.take_values();
}

} // namespace

template<typename Record>
tamsy::Result<Record, std::string> read_answer(std::string_view body)
{
    // The field keys are built once per record type and shared by every call.
    static constexpr auto keys = field_keys<Record>();
    auto values = read_answer_values(body, RecordFields<Record>::name, keys);
    if (!values)
        return unexpected(std::move(values).error());
    Record record;
    for_each_field<Record>([&](const auto& field, std::size_t index) {
        using Field = std::remove_cvref_t<decltype(field)>;
        // A Text slot holds a value here: the object form fails on a missing Text field, null is
        // refused for Text, and the array form fails unless every position got a value.
        if constexpr (Field::kind == FieldKind::Text)
            record.*field.member = std::move(*values->strings[index]);
        else if constexpr (Field::kind == FieldKind::OptionalText)
            record.*field.member = std::move(values->strings[index]);
        else if constexpr (Field::kind == FieldKind::OptionalFieldErrors)
            record.*field.member = std::move(values->errors);
        else
            static_assert(Field::kind == FieldKind::Text, "answers hold texts and field errors only");
    });
    return record;
}

// The template is defined only in this file, so these three records are the ones other files can
// read with it.
template tamsy::Result<HandoffResponse, std::string> read_answer<HandoffResponse>(std::string_view);
template tamsy::Result<MessageResponse, std::string> read_answer<MessageResponse>(std::string_view);
template tamsy::Result<LaravelErrorResponse, std::string> read_answer<LaravelErrorResponse>(std::string_view);

} // namespace tamsy_corvel_desktop_lib
