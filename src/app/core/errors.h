#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// A failure with a short code ("not_authenticated", "vault_not_loaded", "HTTP 404: …").
// Screens map known codes to catalogue texts and show any other message as displayText().
class CodedException : public std::runtime_error
{
public:
    explicit CodedException(const QString &code) : std::runtime_error(code.toStdString()), m_code(code) {}
    const QString &code() const { return m_code; }
    virtual QString displayText() const { return QStringLiteral("Exception: ") + m_code; }

private:
    QString m_code;
};

// A call made while the object is in the wrong state; shown as "Bad state: <message>".
class StateError : public std::logic_error
{
public:
    explicit StateError(const QString &message) : std::logic_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    QString displayText() const { return QStringLiteral("Bad state: ") + m_message; }

private:
    QString m_message;
};

// Input that does not have the expected form (a record, a file, a server's JSON); shown as
// "FormatException: <message>".
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    QString displayText() const { return QStringLiteral("FormatException: ") + m_message; }

private:
    QString m_message;
};

// The one text form of a failure, for screens and logs alike: the display text of our own kinds
// ("Exception: <code>", "Bad state: <message>", "FormatException: <message>"), else what().
QString displayTextOf(const std::exception &error);
// The same for a caught failure of any type; "unknown error" for one that is no std::exception.
QString displayTextOf(std::exception_ptr failure);
