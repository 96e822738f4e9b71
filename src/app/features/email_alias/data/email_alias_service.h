#pragma once

#include "features/email_alias/domain/email_alias_config.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// The public API roots; settings may name others (tests use local servers).
inline constexpr char kDefaultSimpleLoginApiUrl[] = "https://app.simplelogin.io";
inline constexpr char kDefaultAddyApiUrl[] = "https://app.addy.io";

struct EmailAliasEndpoints
{
    QString simpleLogin = QString::fromLatin1(kDefaultSimpleLoginApiUrl);
    QString addy = QString::fromLatin1(kDefaultAddyApiUrl);
};

struct EmailAliasLimits
{
    int connectMs = 10000;
    int receiveMs = 15000;
};

// Makes a new alias at the configured service. Each call has a client of its own (no server
// certificate pin, failover or token), with the service's fixed headers.
class EmailAliasService
{
public:
    // Gives the API roots to use; read at every call, so a changed setting counts at once.
    using EndpointSource = std::function<QCoro::Task<EmailAliasEndpoints>()>;

    explicit EmailAliasService(EmailAliasConfig config, EndpointSource endpoints = {}, EmailAliasLimits limits = {});

    const EmailAliasConfig &config() const { return m_config; }

    // Fails with "email_alias_not_configured" without a provider or key, with
    // "addy_empty_response" / "simplelogin_empty_response" for an answer without an address,
    // with HttpException for a failed request and JsonTypeError for an answer of another shape.
    QCoro::Task<GeneratedAlias> generate();

private:
    QCoro::Task<EmailAliasEndpoints> endpoints() const;
    QCoro::Task<GeneratedAlias> addy(QString apiKey);
    QCoro::Task<GeneratedAlias> simpleLogin(QString apiKey);

    EmailAliasConfig m_config;
    EndpointSource m_endpoints;
    EmailAliasLimits m_limits;
};
