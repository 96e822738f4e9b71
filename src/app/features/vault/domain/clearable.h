#pragma once

#include <optional>
#include <utility>

// Argument of a copy-with for a field that may be cleared. Left out (default) keeps the old
// value, a value replaces it, and an explicit absent value (std::nullopt or an empty optional)
// clears it:  item.copyWith({.folderId = std::nullopt})
template<typename T>
class Clearable
{
public:
    Clearable() = default;
    Clearable(std::nullopt_t) : m_given(true) {}
    Clearable(T value) : m_given(true), m_value(std::move(value)) {}
    Clearable(std::optional<T> value) : m_given(true), m_value(std::move(value)) {}
    template<typename U>
    requires std::is_constructible_v<T, U &&> &&(!std::is_same_v<std::decay_t<U>, T>)Clearable(U &&value)
        : m_given(true), m_value(T(std::forward<U>(value)))
    {
    }

    std::optional<T> applyTo(const std::optional<T> &old) const { return m_given ? m_value : old; }

private:
    bool m_given = false;
    std::optional<T> m_value;
};

// Argument of a copy-with for a field that cannot be cleared: absent keeps the old value.
template<typename T>
inline T keepOr(const std::optional<T> &given, const T &old)
{
    return given ? *given : old;
}
template<typename T>
inline std::optional<T> keepOr(const std::optional<T> &given, const std::optional<T> &old)
{
    return given ? given : old;
}
