#pragma once

#include <memory>
#include <optional>

// An optional value kept on the heap, with the value semantics of std::optional: copies are deep.
// For large parts of a record that most records lack, which then cost a pointer instead of their
// whole size.
template<typename T>
class HeapOptional
{
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    HeapOptional(T value) : m_value(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const HeapOptional &other) : m_value(copyOf(other)) {}
    HeapOptional(HeapOptional &&) noexcept = default;
    HeapOptional &operator=(const HeapOptional &other)
    {
        if (this != &other)
            m_value = copyOf(other);
        return *this;
    }
    HeapOptional &operator=(HeapOptional &&) noexcept = default;
    HeapOptional &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    const T &value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }

    friend bool operator==(const HeapOptional &a, const HeapOptional &b)
    {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }

private:
    static std::unique_ptr<T> copyOf(const HeapOptional &other)
    {
        return other ? std::make_unique<T>(*other) : nullptr;
    }

    std::unique_ptr<T> m_value;
};
