#pragma once

#include <QString>

#include <optional>

// The outside services that make disposable e-mail addresses, in the order they are offered.
enum class EmailAliasProvider { Simplelogin, Addy };

// The stored name of a provider: "simplelogin" or "addy".
QString emailAliasProviderName(EmailAliasProvider provider);
// The provider a stored name stands for; none for anything else (the empty text included).
std::optional<EmailAliasProvider> emailAliasProviderFromName(const std::optional<QString> &name);
// What the screens call a provider; the services' own names, not translated.
QString emailAliasProviderLabel(EmailAliasProvider provider);

// The chosen alias service and its API key (a secret, kept in the keychain).
struct EmailAliasConfig
{
    std::optional<EmailAliasProvider> provider;
    std::optional<QString> apiKey;

    bool isConfigured() const { return provider && apiKey && !apiKey->isEmpty(); }
    bool operator==(const EmailAliasConfig &) const = default;
};

// An address the service made.
struct GeneratedAlias
{
    QString email;
};
