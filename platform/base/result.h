#pragma once

// A small value-or-error type: failures are values, never exceptions.
// C++20 has no std::expected; this covers what the project needs of it.

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace tamsy {

namespace detail {

// Reading the value of an error, or the error of a value, is a fault of the
// caller: it stops the program in every build rather than read through the
// wrong alternative.
[[noreturn]] inline void wrong_alternative(const char* what)
{
    std::fprintf(stderr, "tamsy::Result: %s\n", what);
    std::abort();
}

} // namespace detail

template<typename E>
struct Unexpected {
    E error;
};

template<typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error)
{
    return { std::forward<E>(error) };
}

template<typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    template<typename G>
    Result(Unexpected<G> error)
        : m_storage(std::in_place_index<1>, E(std::move(error.error)))
    {
    }

    bool has_value() const { return m_storage.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() &
    {
        if (!has_value()) [[unlikely]]
            detail::wrong_alternative("value() of a failure");
        return *std::get_if<0>(&m_storage);
    }
    const T& value() const&
    {
        if (!has_value()) [[unlikely]]
            detail::wrong_alternative("value() of a failure");
        return *std::get_if<0>(&m_storage);
    }
    T&& value() &&
    {
        if (!has_value()) [[unlikely]]
            detail::wrong_alternative("value() of a failure");
        return std::move(*std::get_if<0>(&m_storage));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const&
    {
        if (has_value()) [[unlikely]]
            detail::wrong_alternative("error() of a success");
        return *std::get_if<1>(&m_storage);
    }
    E&& error() &&
    {
        if (has_value()) [[unlikely]]
            detail::wrong_alternative("error() of a success");
        return std::move(*std::get_if<1>(&m_storage));
    }

private:
    std::variant<T, E> m_storage;
};

// Result of an operation that yields nothing on success.
struct Ok { };

} // namespace tamsy
