#pragma once

#include <QString>

#include <stdexcept>

// The catalogue was asked for a language it does not have. The toolkit's loader only asks for
// supported locales, so this signals a fault in the caller.
class UnsupportedLocaleError : public std::runtime_error
{
public:
    explicit UnsupportedLocaleError(const QString &locale)
        : std::runtime_error(messageFor(locale).toStdString()), m_message(messageFor(locale))
    {
    }
    const QString &message() const { return m_message; }

private:
    static QString messageFor(const QString &locale)
    {
        return QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                              "This is likely an issue with the localizations generation tool. "
                              "Please file an issue on GitHub with a reproducible sample app and "
                              "the gen-l10n configuration that was used.")
            .arg(locale);
    }

    QString m_message;
};
