#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

// The state of an asynchronous value: loading, a value, or an error. The error keeps the
// exception itself, so callers can rethrow it to map its code, and its what() text.
template<typename T>
class AsyncValue
{
public:
    using ValueType = T;

    AsyncValue() = default; // loading
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_error = error;
        v.m_message = messageOf(error);
        return v;
    }

    bool isLoading() const { return !m_value && !m_error; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return bool(m_error); }

    // Throws std::logic_error when there is no value; check hasValue() first.
    const T &value() const
    {
        if (!m_value)
            throw std::logic_error("AsyncValue has no value");
        return *m_value;
    }
    // The value, or nothing while loading or after an error.
    std::optional<T> valueOrNull() const { return m_value; }
    std::exception_ptr exception() const { return m_error; }
    const QString &errorMessage() const { return m_message; }

private:
    static QString messageOf(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    QString m_message;
};
