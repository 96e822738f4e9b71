/*
 * Gives the local vault's screens their texts through one method per message, so callers need not
 * know whether a text is translated. A few calls go on to the catalogue, and the rest return fixed
 * English.
 */
#pragma once

#include "l10n/app_localizations.h"

#include <QString>

// The local vault's screen texts. The catalogue's own messages are used where it has them;
// the local vault's messages are still being added to every language, and until then their
// English texts stand in here, under the catalogue's names.
class StandaloneTexts
{
public:
    // Keeps a reference and no copy, so the catalogue must live at least as long as this object.
    explicit StandaloneTexts(const AppLocalizations &l10n) : m_l10n(l10n) {}

    // These two follow the catalogue's language; the literals below read the same in every
    // language.
    QString loginPasswordRequired() const { return m_l10n.loginPasswordRequired(); }
    QString loginErrorGeneric() const { return m_l10n.loginErrorGeneric(); }

    QString modePickerTitle() const { return QStringLiteral("Welcome to Olvarin"); }
    QString modePickerSubtitle() const { return QStringLiteral("Choose how you want to use the app"); }
    QString modePickerServer() const { return QStringLiteral("Connect to server"); }
    QString modePickerServerDesc() const { return QStringLiteral("Sync with Bitwarden or Vaultwarden"); }
    QString modePickerLocal() const { return QStringLiteral("Local vault"); }
    QString modePickerLocalDesc() const { return QStringLiteral("Keep everything on this device only"); }

    QString standaloneSetupTitle() const { return QStringLiteral("Create local vault"); }
    QString standaloneSetupSubtitle() const
    {
        return QStringLiteral("Your vault is stored locally and encrypted with your master password.");
    }
    QString standaloneSetupPassword() const { return QStringLiteral("Master password"); }
    QString standaloneSetupConfirm() const { return QStringLiteral("Confirm password"); }
    // The number is part of the text and is not taken from
    // StandaloneSetupPage::kMinimumPasswordLength, so a new minimum has to be written here as
    // well.
    QString standaloneSetupTooShort() const { return QStringLiteral("Password must be at least 8 characters"); }
    QString standaloneSetupMismatch() const { return QStringLiteral("Passwords do not match"); }
    QString standaloneSetupCreate() const { return QStringLiteral("Create vault"); }

    QString standaloneLoginTitle() const { return QStringLiteral("Local vault"); }
    QString standaloneLoginSubtitle() const { return QStringLiteral("Enter your master password to unlock your vault"); }
    QString standaloneLoginPassword() const { return QStringLiteral("Master password"); }
    QString standaloneLoginError() const { return QStringLiteral("Incorrect password"); }
    QString standaloneLoginUnlock() const { return QStringLiteral("Unlock"); }
    QString standaloneSwitchToServer() const { return QStringLiteral("Switch to server mode"); }

private:
    const AppLocalizations &m_l10n;
};
