/*
 * Creates a new mail alias at the configured service and returns its address. generate() checks
 * the configuration and picks the provider's coroutine, which reads the service roots, sends one
 * POST and has AliasAnswer extract the address. An answer without an address becomes a coded
 * exception, so a returned alias is never empty.
 */
#include "features/email_alias/data/email_alias_service.h"

#include "core/errors.h"
#include "core/network/service_http_client.h"
#include "features/email_alias/data/alias_answer.h"

#include <QJsonObject>

EmailAliasService::EmailAliasService(EmailAliasConfig config, EndpointSource endpoints, EmailAliasLimits limits)
    : m_config(std::move(config)), m_endpoints(std::move(endpoints)), m_limits(limits)
{
}

QCoro::Task<EmailAliasEndpoints> EmailAliasService::endpoints() const
{
    // Without an endpoint source the default-constructed roots apply; with one, it is asked again
    // for each alias, so a changed root counts from the next call.
    if (!m_endpoints)
        co_return EmailAliasEndpoints{};
    QCoro::Task<EmailAliasEndpoints> reading = m_endpoints();
    co_return co_await reading;
}

QCoro::Task<GeneratedAlias> EmailAliasService::generate()
{
    // Must come before the two dereferences below, which need a key and a provider to be set.
    if (!m_config.isConfigured())
        throw CodedException(QStringLiteral("email_alias_not_configured"));
    const QString apiKey = *m_config.apiKey;
    switch (*m_config.provider) {
    case EmailAliasProvider::Addy: {
        QCoro::Task<GeneratedAlias> making = addy(apiKey);
        co_return co_await making;
    }
    case EmailAliasProvider::Simplelogin: {
        QCoro::Task<GeneratedAlias> making = simpleLogin(apiKey);
        co_return co_await making;
    }
    }
    // Reached only when the provider holds a value outside the two cases.
    throw CodedException(QStringLiteral("email_alias_not_configured"));
}

// The key is taken by value, so the coroutine owns it across the wait for the endpoints, before
// the headers are built.
QCoro::Task<GeneratedAlias> EmailAliasService::addy(QString apiKey)
{
    QCoro::Task<EmailAliasEndpoints> reading = endpoints();
    const EmailAliasEndpoints roots = co_await reading;
    // The client stays in a local until the coroutine ends, so it outlives the request it sends. A
    // key "abc" goes out as "Bearer abc".
    const auto client = createServiceHttpClient({.baseUrl = roots.addy,
                                                 .connectTimeoutMs = m_limits.connectMs,
                                                 .receiveTimeoutMs = m_limits.receiveMs,
                                                 .headers = {{"Authorization", "Bearer " + apiKey.toUtf8()},
                                                             {"Content-Type", "application/json"},
                                                             {"X-Requested-With", "XMLHttpRequest"}}});
    QCoro::Task<HttpResponse> sending = client->postJson(
        QStringLiteral("/api/v1/aliases"),
        QJsonDocument(QJsonObject{{QStringLiteral("description"), QStringLiteral("Olvarin")}}));
    const HttpResponse response = co_await sending;
    const QString email = AliasAnswer::addyEmail(response.body);
    // Covers an answer that parsed but held no address, such as a null "data".
    if (email.isEmpty())
        throw CodedException(QStringLiteral("addy_empty_response"));
    co_return GeneratedAlias{email};
}

QCoro::Task<GeneratedAlias> EmailAliasService::simpleLogin(QString apiKey)
{
    QCoro::Task<EmailAliasEndpoints> reading = endpoints();
    const EmailAliasEndpoints roots = co_await reading;
    // This service takes the bare key in a header named "Authentication", with no "Bearer" prefix.
    const auto client = createServiceHttpClient(
        {.baseUrl = roots.simpleLogin,
         .connectTimeoutMs = m_limits.connectMs,
         .receiveTimeoutMs = m_limits.receiveMs,
         .headers = {{"Authentication", apiKey.toUtf8()}, {"Content-Type", "application/json"}}});
    // No body is set on this request: the path alone asks for a random alias.
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/alias/random/new");
    QCoro::Task<HttpResponse> sending = client->send(std::move(request));
    const HttpResponse response = co_await sending;
    const QString email = AliasAnswer::simpleLoginEmail(response.body);
    if (email.isEmpty())
        throw CodedException(QStringLiteral("simplelogin_empty_response"));
    co_return GeneratedAlias{email};
}
