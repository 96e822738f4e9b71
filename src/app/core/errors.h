#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// A failure with a short code ("not_authenticated", "vault_not_loaded", "HTTP 404: …").
// Screens map known codes to catalogue texts and show any other message as displayText().
class CodedException : public std::runtime_error
{
public:
    explicit CodedException(const QString &code)
        : std::runtime_error(code.toStdString()), m_code(code) {}
    const QString &code() const { return m_code; }
    virtual QString displayText() const { return QStringLiteral("Exception: ") + m_code; }

private:
    QString m_code;
};

// A call made while the object is in the wrong state; shown as "Bad state: <message>".
class StateError : public std::logic_error
{
public:
    explicit StateError(const QString &message)
        : std::logic_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    QString displayText() const { return QStringLiteral("Bad state: ") + m_message; }

private:
    QString m_message;
};

// The text a screen shows for a failure: the display text of our own kinds, else what().
inline QString displayTextOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CodedException &error) {
        return error.displayText();
    } catch (const StateError &error) {
        return error.displayText();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
