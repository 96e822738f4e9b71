#pragma once

#include <QString>

#include <stdexcept>

// A failure of one of our operating-system layers: a short code and the system's own words.
class PlatformError : public std::runtime_error
{
public:
    PlatformError(const QString &code, const QString &detail = {})
        : std::runtime_error((detail.isEmpty() ? code : code + QStringLiteral(": ") + detail).toStdString()),
          m_code(code), m_detail(detail)
    {
    }
    const QString &code() const { return m_code; }
    const QString &detail() const { return m_detail; }

private:
    QString m_code;
    QString m_detail;
};
