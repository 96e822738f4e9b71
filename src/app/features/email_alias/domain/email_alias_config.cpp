#include "features/email_alias/domain/email_alias_config.h"

QString emailAliasProviderName(EmailAliasProvider provider)
{
    switch (provider) {
    case EmailAliasProvider::simplelogin: return QStringLiteral("simplelogin");
    case EmailAliasProvider::addy: return QStringLiteral("addy");
    }
    return {};
}

std::optional<EmailAliasProvider> emailAliasProviderFromName(const std::optional<QString> &name)
{
    if (name == QLatin1String("simplelogin"))
        return EmailAliasProvider::simplelogin;
    if (name == QLatin1String("addy"))
        return EmailAliasProvider::addy;
    return std::nullopt;
}

QString emailAliasProviderLabel(EmailAliasProvider provider)
{
    switch (provider) {
    case EmailAliasProvider::simplelogin: return QStringLiteral("SimpleLogin");
    case EmailAliasProvider::addy: return QStringLiteral("AnonAddy");
    }
    return {};
}
