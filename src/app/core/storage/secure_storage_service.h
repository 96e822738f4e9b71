#pragma once

#include "core/errors.h"
#include "foundation/state/provider.h"
#include "platform/keychain/keychain_backend.h"
#include "platform/preferences/preferences_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The one store of settings and secrets. Every key is stored as "sv_" + its name: plain
// settings as texts in the preferences store, the secrets (tokens, remembered master
// password, cache key, alias API key) in the system keychain. Absent values read as
// std::nullopt; the boolean and integer reads apply their fixed rules to whatever text is
// stored. Failures of either store reach the caller.
class SecureStorageService
{
public:
    SecureStorageService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<KeychainBackend> keychain);

    QCoro::Task<std::optional<QString>> getUserEmail();
    QCoro::Task<> saveUserEmail(QString email);

    QCoro::Task<std::optional<QString>> getAccessToken();
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<> saveTokens(QString accessToken, QString refreshToken);
    QCoro::Task<> deleteTokens();
    // Grows each time the stored tokens are removed (sign-out, reset, wipe): a token refresh
    // that began before stores what it brings only while this is unchanged, so that its late
    // answer cannot sign the user back in.
    quint64 tokenRemovals() const { return m_tokenRemovals; }

    QCoro::Task<std::optional<QString>> getVaultProfileKey();
    QCoro::Task<> saveVaultProfileKey(QString key);

    // The JSON text unchanged; the store does not parse it.
    QCoro::Task<std::optional<QString>> getKdfInfo();
    QCoro::Task<> saveKdfInfo(QString json);

    // A master password stored by an earlier version, for biometric unlock, which this platform
    // does not have: nothing stores one any more, and sign-in deletes what it finds.
    QCoro::Task<std::optional<QString>> getSavedPassword();
    QCoro::Task<> savePassword(QString password);
    QCoro::Task<> deleteSavedPassword();
    // The login page's "remember" choice, a plain setting: no password goes with it.
    QCoro::Task<bool> getRememberPassword();
    QCoro::Task<> saveRememberPassword(bool remember);

    QCoro::Task<std::optional<QString>> getDeviceIdentifier();
    QCoro::Task<> saveDeviceIdentifier(QString identifier);

    QCoro::Task<std::optional<QString>> getVaultMode();
    QCoro::Task<> saveVaultMode(QString mode);

    QCoro::Task<std::optional<QString>> getStandaloneSalt();
    QCoro::Task<> saveStandaloneSalt(QString salt);
    QCoro::Task<std::optional<QString>> getStandaloneVerifier();
    QCoro::Task<> saveStandaloneVerifier(QString verifier);

    QCoro::Task<std::optional<QString>> getDbKey();
    QCoro::Task<> saveDbKey(QString key);

    QCoro::Task<std::optional<int>> getAutoLockMinutes();
    QCoro::Task<> saveAutoLockMinutes(std::optional<int> minutes);

    QCoro::Task<std::optional<QString>> getInternalUrl();
    QCoro::Task<std::optional<QString>> getExternalUrl();
    QCoro::Task<> saveServerConfig(QString internalUrl, QString externalUrl);
    QCoro::Task<std::optional<QString>> getPinnedCertSha256();
    QCoro::Task<> savePinnedCertSha256(std::optional<QString> fingerprint);
    QCoro::Task<bool> getAllowSelfSigned();
    QCoro::Task<> saveAllowSelfSigned(bool allow);
    QCoro::Task<std::optional<int>> getConnectTimeout();
    // Seconds; edited in the settings file only, for a server that needs long to answer.
    QCoro::Task<std::optional<int>> getReceiveTimeout();

    QCoro::Task<bool> isOnboardingDone();
    QCoro::Task<> setOnboardingDone();

    QCoro::Task<std::optional<QString>> getVaultProfilesJson();
    QCoro::Task<> saveVaultProfilesJson(QString json);
    QCoro::Task<std::optional<QString>> getVaultActiveProfileId();
    QCoro::Task<> saveVaultActiveProfileId(std::optional<QString> id);

    QCoro::Task<bool> getTrayEnabled();
    QCoro::Task<> saveTrayEnabled(bool enabled);
    QCoro::Task<std::optional<QString>> getPreferredLocale();
    QCoro::Task<> savePreferredLocale(std::optional<QString> languageCode);
    QCoro::Task<std::optional<QString>> getThemeMode();
    QCoro::Task<> saveThemeMode(QString mode);
    QCoro::Task<bool> getCompactView();
    QCoro::Task<> saveCompactView(bool compact);

    // The base URL of the password range API of the breach check; absent: the public service.
    QCoro::Task<std::optional<QString>> getBreachRangeApiUrl();
    QCoro::Task<> saveBreachRangeApiUrl(QString url);

    // Base URLs of the outside services; absent: the public service.
    QCoro::Task<std::optional<QString>> getFaviconServiceUrl();
    QCoro::Task<std::optional<QString>> getSimpleLoginApiUrl();
    QCoro::Task<std::optional<QString>> getAddyApiUrl();

    QCoro::Task<std::optional<QString>> getEmailAliasProvider();
    QCoro::Task<> saveEmailAliasProvider(QString provider);
    QCoro::Task<std::optional<QString>> getEmailAliasApiKey();
    QCoro::Task<> saveEmailAliasApiKey(QString apiKey);
    QCoro::Task<> deleteEmailAliasApiKey();

    QCoro::Task<std::optional<QString>> getAppCustomPath(QString scheme);
    QCoro::Task<> saveAppCustomPath(QString scheme, QString path);
    QCoro::Task<> deleteAppCustomPath(QString scheme);

    // Removes every "sv_" preference and every secret of this store; entries that other
    // code keeps under its own names stay.
    QCoro::Task<> deleteAll();
    // Removes every keychain entry and preference in the application's registry of what it
    // keeps (OwnedStorageRegistry), whichever part wrote it, whether or not it exists. Tries
    // them all and then throws the first failure.
    QCoro::Task<> deleteRegisteredEntries();

private:
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);
    QCoro::Task<bool> readTrueOnly(QString key);
    QCoro::Task<std::optional<int>> readInteger(QString key);

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<KeychainBackend> m_keychain;
    quint64 m_tokenRemovals = 0;
};

// The chosen interface language as stored, read from the preferences file alone: the start-up
// failure box speaks it before the keychain is known to work.
std::optional<QString> storedPreferredLocale(const PreferencesStore &preferences);

// The theme chosen in the settings as stored ("system", "light", "dark"), read from the preferences
// file alone: the first screen takes it before the keychain has answered.
std::optional<QString> storedThemeMode(const PreferencesStore &preferences);

// The Secret Service keychain. Throws PlatformError "keychain_unavailable" when no Secret Service
// answers on the session bus: secrets are never kept in a file.
std::shared_ptr<KeychainBackend> openSystemKeychain();

// Opens the preferences file and the Secret Service keychain (openSystemKeychain()).
QCoro::Task<std::shared_ptr<SecureStorageService>> buildSecureStorageService();
// The same over a keychain already opened.
QCoro::Task<std::shared_ptr<SecureStorageService>> buildSecureStorageService(std::shared_ptr<KeychainBackend> keychain);

// Reached only through the root container's override set up at start-up.
inline const Provider<SecureStorageService> secureStorageProvider{[](Ref &) -> std::shared_ptr<SecureStorageService> {
    throw StateError(
        QStringLiteral("No secure storage: runOlvarinApp() overrides secureStorageProvider with the store it "
                       "opened, and this container was made without that override"));
}};
