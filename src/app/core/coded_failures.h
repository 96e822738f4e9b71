#pragma once

#include "core/errors.h"

// A coded failure with a technical detail for the log only (a file name, a service's error
// number; never a secret). Messages that name a file or a service take it from the detail.
class DetailedException : public CodedException
{
public:
    DetailedException(const QString &code, const QString &detail) : CodedException(code), m_detail(detail) {}
    const QString &detail() const { return m_detail; }
    QString displayText() const override
    {
        return CodedException::displayText() + QStringLiteral(" (") + m_detail + u')';
    }

private:
    QString m_detail;
};

// A refusal that a server or a service put in words of its own: they are shown as they came,
// after a translated lead-in that names who answered (no service name: the server).
class ServiceAnswerException : public CodedException
{
public:
    ServiceAnswerException(const QString &code, const QString &service, const QString &message)
        : CodedException(code), m_service(service), m_message(message)
    {
    }
    const QString &service() const { return m_service; }
    const QString &message() const { return m_message; }
    QString displayText() const override
    {
        return CodedException::displayText() + QStringLiteral(" (") + m_message + u')';
    }

private:
    QString m_service;
    QString m_message;
};
