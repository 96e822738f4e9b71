/*
 * Translates each alias provider to its stored name and screen label, and a stored name back to
 * its provider.
 */
#include "features/email_alias/domain/email_alias_config.h"

QString emailAliasProviderName(EmailAliasProvider provider)
{
    switch (provider) {
    case EmailAliasProvider::Simplelogin: return QStringLiteral("simplelogin");
    case EmailAliasProvider::Addy: return QStringLiteral("addy");
    }
    // Reached only by a value outside the enum, such as one from a cast.
    return {};
}

std::optional<EmailAliasProvider> emailAliasProviderFromName(const std::optional<QString> &name)
{
    // An empty optional equals no string, so a missing name falls through to nullopt.
    if (name == QLatin1String("simplelogin"))
        return EmailAliasProvider::Simplelogin;
    if (name == QLatin1String("addy"))
        return EmailAliasProvider::Addy;
    return std::nullopt;
}

QString emailAliasProviderLabel(EmailAliasProvider provider)
{
    switch (provider) {
    case EmailAliasProvider::Simplelogin: return QStringLiteral("SimpleLogin");
    case EmailAliasProvider::Addy: return QStringLiteral("AnonAddy");
    }
    return {};
}
