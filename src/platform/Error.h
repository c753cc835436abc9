#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace vellomar::platform {

// A failure with the errno (or 0 when none applies) and a message a user can read.
struct Error {
    int code = 0;
    QString message;

    [[nodiscard]] static Error fromErrno(int errnoValue, const QString &context);
    // EACCES, EPERM and EROFS: the cases where asking the user for access can help.
    // A missing file is not one of them.
    [[nodiscard]] bool isPermissionError() const;

    friend bool operator==(const Error &, const Error &) = default;
};

// The value of an operation that can fail: either a T or an error (an Error unless the caller
// names another error type).
template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(E error) : m_state(std::move(error)) {}

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T &value() const & { return std::get<T>(m_state); }
    [[nodiscard]] T &value() & { return std::get<T>(m_state); }
    [[nodiscard]] T &&value() && { return std::get<T>(std::move(m_state)); }
    [[nodiscard]] const E &error() const { return std::get<E>(m_state); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }

private:
    std::variant<T, E> m_state;
};

// Success or an Error, for operations without a value.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)), m_failed(true) {}

    [[nodiscard]] bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const Error &error() const { return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace vellomar::platform
