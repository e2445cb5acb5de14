#pragma once

// A small value-or-error type: failures are values, never exceptions.
// C++20 has no std::expected; this covers what the project needs of it.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace tamsy {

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
        assert(has_value());
        return *std::get_if<0>(&m_storage);
    }
    const T& value() const&
    {
        assert(has_value());
        return *std::get_if<0>(&m_storage);
    }
    T&& value() &&
    {
        assert(has_value());
        return std::move(*std::get_if<0>(&m_storage));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const&
    {
        assert(!has_value());
        return *std::get_if<1>(&m_storage);
    }
    E&& error() &&
    {
        assert(!has_value());
        return std::move(*std::get_if<1>(&m_storage));
    }

private:
    std::variant<T, E> m_storage;
};

// Result of an operation that yields nothing on success.
struct Ok { };

} // namespace tamsy
