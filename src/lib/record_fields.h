/*
 * Describes records at compile time, so that readers and writers need no code for each record.
 * field turns a key and a member pointer into a RecordField whose kind comes from the member's
 * type. Each RecordFields specialisation bundles these into a tuple, and for_each_field unrolls a
 * visit over that tuple. field_keys flattens it into a plain array of keys and kinds for the
 * readers' run-time loops.
 */
#pragma once

// Each record's fields, once: the JSON key, the member that holds it and the
// kind that the member's type gives, in declaration order (the order of the
// written keys and of the array form). The payload reader, the answer reader
// and the writers all walk these lists.

#include "src/lib/service_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tamsy_corvel_desktop_lib {

// read_payload accepts only Text and Boolean fields, so the three optional kinds can appear only
// in the other records.
enum class FieldKind : std::uint8_t {
    Text,
    Boolean,
    OptionalText,
    OptionalFieldErrors,
    OptionalStatus,
};

template<typename Member>
constexpr FieldKind field_kind_of()
{
    // Only exact types match. A const member, a reference or any other type reaches the
    // static_assert and stops compilation.
    if constexpr (std::is_same_v<Member, std::string>)
        return FieldKind::Text;
    else if constexpr (std::is_same_v<Member, bool>)
        return FieldKind::Boolean;
    else if constexpr (std::is_same_v<Member, std::optional<std::string>>)
        return FieldKind::OptionalText;
    else if constexpr (std::is_same_v<Member, std::optional<FieldErrors>>)
        return FieldKind::OptionalFieldErrors;
    else {
        static_assert(std::is_same_v<Member, std::optional<std::uint16_t>>, "a field of a kind records do not have");
        return FieldKind::OptionalStatus;
    }
}

template<typename Record, typename Member>
struct RecordField {
    using Type = Member;
    // The kind is derived from the member's type, so changing a member's type in service_records.h
    // changes its kind here with no other edit.
    static constexpr FieldKind kind = field_kind_of<Member>();

    std::string_view name;
    // Readers assign through payload.*member, so a field's key and its storage are declared
    // together in one entry.
    Member Record::*member;
};

template<typename Record, typename Member>
constexpr RecordField<Record, Member> field(std::string_view name, Member Record::*member)
{
    // Record and Member are deduced from the member pointer, so each entry names its types only
    // once.
    return { name, member };
}

// Specialised for each record: its name, as the decoder messages give it,
// and its fields.
template<typename Record>
struct RecordFields;

template<>
struct RecordFields<LoginPayload> {
    static constexpr std::string_view name = "LoginPayload";
    // In every list here, the keys are in byte order, which is the order in which the payload
    // reader meets an object's members. So the object form and the array form report the first bad
    // field in the same order.
    static constexpr auto fields = std::tuple {
        field("email", &LoginPayload::email),
        field("password", &LoginPayload::password),
    };
};

template<>
struct RecordFields<RegisterPayload> {
    static constexpr std::string_view name = "RegisterPayload";
    static constexpr auto fields = std::tuple {
        field("email", &RegisterPayload::email),
        field("name", &RegisterPayload::name),
        field("password", &RegisterPayload::password),
        field("password_confirmation", &RegisterPayload::password_confirmation),
        field("terms", &RegisterPayload::terms),
    };
};

template<>
struct RecordFields<ForgotPasswordPayload> {
    static constexpr std::string_view name = "ForgotPasswordPayload";
    static constexpr auto fields = std::tuple {
        field("email", &ForgotPasswordPayload::email),
    };
};

template<>
struct RecordFields<ResetPasswordPayload> {
    static constexpr std::string_view name = "ResetPasswordPayload";
    static constexpr auto fields = std::tuple {
        field("code", &ResetPasswordPayload::code),
        field("email", &ResetPasswordPayload::email),
        field("password", &ResetPasswordPayload::password),
        field("password_confirmation", &ResetPasswordPayload::password_confirmation),
    };
};

template<>
struct RecordFields<HandoffResponse> {
    static constexpr std::string_view name = "HandoffResponse";
    static constexpr auto fields = std::tuple {
        field("expires_at", &HandoffResponse::expires_at),
        field("handoff_url", &HandoffResponse::handoff_url),
        field("message", &HandoffResponse::message),
    };
};

template<>
struct RecordFields<MessageResponse> {
    static constexpr std::string_view name = "MessageResponse";
    static constexpr auto fields = std::tuple {
        field("message", &MessageResponse::message),
    };
};

template<>
struct RecordFields<LaravelErrorResponse> {
    static constexpr std::string_view name = "LaravelErrorResponse";
    static constexpr auto fields = std::tuple {
        field("errors", &LaravelErrorResponse::errors),
        field("message", &LaravelErrorResponse::message),
    };
};

template<>
struct RecordFields<ConnectivityResponse> {
    static constexpr std::string_view name = "ConnectivityResponse";
    static constexpr auto fields = std::tuple {
        field("online", &ConnectivityResponse::online),
    };
};

template<>
struct RecordFields<DesktopApiError> {
    static constexpr std::string_view name = "DesktopApiError";
    static constexpr auto fields = std::tuple {
        field("errors", &DesktopApiError::errors),
        field("message", &DesktopApiError::message),
        field("status", &DesktopApiError::status),
    };
};

// The type of fields with its const removed gives the count that sizes field_keys' array and the
// index sequence.
template<typename Record>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_const_t<decltype(RecordFields<Record>::fields)>>;

// Calls `visit(field, index)` for each field of the record, in order.
template<typename Record, typename Visit>
constexpr void for_each_field(Visit&& visit)
{
    // The comma fold calls visit from left to right, so index 0 is visited first and field_keys
    // fills its array in declaration order.
    [&]<std::size_t... index>(std::index_sequence<index...>) {
        (visit(std::get<index>(RecordFields<Record>::fields), index), ...);
    }(std::make_index_sequence<field_count<Record>>());
}

// A field's key and kind, for the readers' tables.
struct FieldKey {
    std::string_view name;
    FieldKind kind;
};

template<typename Record>
constexpr std::array<FieldKey, field_count<Record>> field_keys()
{
    std::array<FieldKey, field_count<Record>> keys {};
    // This is constant-evaluated where read_payload keeps the result as static constexpr, so
    // building the table costs nothing at run time.
    for_each_field<Record>([&](const auto& field, std::size_t index) { keys[index] = { field.name, field.kind }; });
    return keys;
}

} // namespace tamsy_corvel_desktop_lib
