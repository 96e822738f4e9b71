#include "core/storage/secure_storage_service.h"

#include "core/storage/owned_storage_registry.h"
#include "platform/keychain/secret_service_keychain.h"
#include "platform/platform_error.h"

#include <QRegularExpression>

namespace {

const QString prefix = QStringLiteral("sv_");

const QString userEmailKey = QStringLiteral("user_email");
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");
const QString vaultProfileKeyKey = QStringLiteral("vault_profile_key");
const QString kdfInfoKey = QStringLiteral("kdf_info_json");
const QString savedPasswordKey = QStringLiteral("saved_password");
const QString rememberPasswordKey = QStringLiteral("remember_password");
const QString deviceIdentifierKey = QStringLiteral("device_identifier");
const QString vaultModeKey = QStringLiteral("vault_mode");
const QString standaloneSaltKey = QStringLiteral("standalone_salt");
const QString standaloneVerifierKey = QStringLiteral("standalone_verifier");
const QString dbKeyKey = QStringLiteral("db_encryption_key");
const QString autoLockMinutesKey = QStringLiteral("auto_lock_minutes");
const QString internalUrlKey = QStringLiteral("server_internal_url");
const QString externalUrlKey = QStringLiteral("server_external_url");
const QString pinnedCertKey = QStringLiteral("server_pinned_cert_sha256");
const QString allowSelfSignedKey = QStringLiteral("server_allow_self_signed");
const QString connectTimeoutKey = QStringLiteral("server_connect_timeout");
// Named in the time-out message for users to add to the settings file, hence a plain word form.
const QString receiveTimeoutKey = QStringLiteral("server-receive-timeout");
const QString onboardingDoneKey = QStringLiteral("onboarding_done");
const QString vaultProfilesKey = QStringLiteral("vault_profiles_json");
const QString activeProfileKey = QStringLiteral("vault_active_profile_id");
const QString trayEnabledKey = QStringLiteral("tray_enabled");
const QString preferredLocaleKey = QStringLiteral("preferred_locale");
const QString themeModeKey = QStringLiteral("theme_mode");
const QString compactViewKey = QStringLiteral("compact_view");
const QString emailAliasProviderKey = QStringLiteral("email_alias_provider");
const QString emailAliasApiKeyKey = QStringLiteral("email_alias_api_key");
const QString breachRangeApiUrlKey = QStringLiteral("breach_range_api_url");
const QString faviconServiceUrlKey = QStringLiteral("favicon_service_url");
const QString simpleLoginApiUrlKey = QStringLiteral("simplelogin_api_url");
const QString addyApiUrlKey = QStringLiteral("addy_api_url");
const QString appPathKeyPrefix = QStringLiteral("app_path_");

const QStringList secretKeys = {accessTokenKey, refreshTokenKey, savedPasswordKey, dbKeyKey, emailAliasApiKeyKey};

QStringList stored(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys)
        names << prefix + key;
    return names;
}

const OwnedStorageRegistration ownedBySettingsStore({
    stored(secretKeys),
    stored({userEmailKey,         vaultProfileKeyKey,    kdfInfoKey,
            rememberPasswordKey,  deviceIdentifierKey,   vaultModeKey,
            standaloneSaltKey,    standaloneVerifierKey, autoLockMinutesKey,
            internalUrlKey,       externalUrlKey,        pinnedCertKey,
            allowSelfSignedKey,   connectTimeoutKey,     receiveTimeoutKey,
            onboardingDoneKey,    vaultProfilesKey,      activeProfileKey,
            trayEnabledKey,       preferredLocaleKey,    themeModeKey,
            compactViewKey,       emailAliasProviderKey, breachRangeApiUrlKey,
            faviconServiceUrlKey, simpleLoginApiUrlKey,  addyApiUrlKey}),
    stored({appPathKeyPrefix}),
});

bool isSecret(const QString &key)
{
    return secretKeys.contains(key);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

SecureStorageService::SecureStorageService(std::shared_ptr<PreferencesStore> preferences,
                                           std::shared_ptr<KeychainBackend> keychain)
    : m_preferences(std::move(preferences)), m_keychain(std::move(keychain))
{
}

QCoro::Task<std::optional<QString>> SecureStorageService::read(QString key)
{
    const QString stored = prefix + key;
    if (!isSecret(key))
        co_return m_preferences->value(stored);
    std::optional<QString> value = co_await m_keychain->read(stored);
    if (value)
        co_return value;
    // Earlier versions kept secrets in the preferences file: move such a value over.
    const std::optional<QString> legacy = m_preferences->value(stored);
    if (!legacy)
        co_return std::nullopt;
    co_await m_keychain->write(stored, *legacy);
    m_preferences->remove(stored);
    co_return legacy;
}

QCoro::Task<> SecureStorageService::write(QString key, QString value)
{
    const QString stored = prefix + key;
    if (!isSecret(key)) {
        m_preferences->setValue(stored, value);
        co_return;
    }
    co_await m_keychain->write(stored, value);
    // A clear-text copy left by an earlier version must not outlive the new value.
    if (m_preferences->value(stored))
        m_preferences->remove(stored);
}

QCoro::Task<> SecureStorageService::remove(QString key)
{
    const QString stored = prefix + key;
    if (isSecret(key))
        co_await m_keychain->remove(stored);
    // Also for secrets: a leftover clear-text copy would otherwise come back on the next read.
    m_preferences->remove(stored);
}

QCoro::Task<bool> SecureStorageService::readTrueOnly(QString key)
{
    const std::optional<QString> value = co_await read(key);
    co_return value == QStringLiteral("true");
}

QCoro::Task<std::optional<int>> SecureStorageService::readInteger(QString key)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const std::optional<QString> value = co_await read(key);
    if (!value || !decimal.match(*value).hasMatch())
        co_return std::nullopt;
    bool ok = false;
    const int number = value->toInt(&ok, 10);
    co_return ok ? std::optional<int>(number) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SecureStorageService::getUserEmail()
{
    return read(userEmailKey);
}
QCoro::Task<> SecureStorageService::saveUserEmail(QString email)
{
    return write(userEmailKey, email);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAccessToken()
{
    return read(accessTokenKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getRefreshToken()
{
    return read(refreshTokenKey);
}

QCoro::Task<> SecureStorageService::saveTokens(QString accessToken, QString refreshToken)
{
    // Both writes run at once; the exception of either reaches the caller.
    auto access = write(accessTokenKey, accessToken);
    auto refresh = write(refreshTokenKey, refreshToken);
    co_await access;
    co_await refresh;
}

QCoro::Task<> SecureStorageService::deleteTokens()
{
    auto access = remove(accessTokenKey);
    auto refresh = remove(refreshTokenKey);
    co_await access;
    co_await refresh;
}

QCoro::Task<std::optional<QString>> SecureStorageService::getVaultProfileKey()
{
    return read(vaultProfileKeyKey);
}
QCoro::Task<> SecureStorageService::saveVaultProfileKey(QString key)
{
    return write(vaultProfileKeyKey, key);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getKdfInfo()
{
    return read(kdfInfoKey);
}
QCoro::Task<> SecureStorageService::saveKdfInfo(QString json)
{
    return write(kdfInfoKey, json);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getSavedPassword()
{
    return read(savedPasswordKey);
}
QCoro::Task<> SecureStorageService::savePassword(QString password)
{
    return write(savedPasswordKey, password);
}
QCoro::Task<> SecureStorageService::deleteSavedPassword()
{
    return remove(savedPasswordKey);
}
QCoro::Task<bool> SecureStorageService::getRememberPassword()
{
    return readTrueOnly(rememberPasswordKey);
}
QCoro::Task<> SecureStorageService::saveRememberPassword(bool remember)
{
    return write(rememberPasswordKey, boolText(remember));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getDeviceIdentifier()
{
    return read(deviceIdentifierKey);
}
QCoro::Task<> SecureStorageService::saveDeviceIdentifier(QString identifier)
{
    return write(deviceIdentifierKey, identifier);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getVaultMode()
{
    return read(vaultModeKey);
}
QCoro::Task<> SecureStorageService::saveVaultMode(QString mode)
{
    return write(vaultModeKey, mode);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getStandaloneSalt()
{
    return read(standaloneSaltKey);
}
QCoro::Task<> SecureStorageService::saveStandaloneSalt(QString salt)
{
    return write(standaloneSaltKey, salt);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getStandaloneVerifier()
{
    return read(standaloneVerifierKey);
}
QCoro::Task<> SecureStorageService::saveStandaloneVerifier(QString verifier)
{
    return write(standaloneVerifierKey, verifier);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getDbKey()
{
    return read(dbKeyKey);
}
QCoro::Task<> SecureStorageService::saveDbKey(QString key)
{
    return write(dbKeyKey, key);
}

QCoro::Task<std::optional<int>> SecureStorageService::getAutoLockMinutes()
{
    return readInteger(autoLockMinutesKey);
}

QCoro::Task<> SecureStorageService::saveAutoLockMinutes(std::optional<int> minutes)
{
    if (minutes)
        return write(autoLockMinutesKey, QString::number(*minutes));
    return remove(autoLockMinutesKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getInternalUrl()
{
    return read(internalUrlKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getExternalUrl()
{
    return read(externalUrlKey);
}

QCoro::Task<> SecureStorageService::saveServerConfig(QString internalUrl, QString externalUrl)
{
    auto internal = write(internalUrlKey, internalUrl);
    auto external = write(externalUrlKey, externalUrl);
    co_await internal;
    co_await external;
}

QCoro::Task<std::optional<QString>> SecureStorageService::getPinnedCertSha256()
{
    return read(pinnedCertKey);
}

QCoro::Task<> SecureStorageService::savePinnedCertSha256(std::optional<QString> fingerprint)
{
    if (fingerprint && !fingerprint->isEmpty())
        return write(pinnedCertKey, *fingerprint);
    return remove(pinnedCertKey);
}

QCoro::Task<bool> SecureStorageService::getAllowSelfSigned()
{
    return readTrueOnly(allowSelfSignedKey);
}
QCoro::Task<> SecureStorageService::saveAllowSelfSigned(bool allow)
{
    return write(allowSelfSignedKey, boolText(allow));
}
QCoro::Task<std::optional<int>> SecureStorageService::getConnectTimeout()
{
    return readInteger(connectTimeoutKey);
}
QCoro::Task<std::optional<int>> SecureStorageService::getReceiveTimeout()
{
    return readInteger(receiveTimeoutKey);
}

QCoro::Task<bool> SecureStorageService::isOnboardingDone()
{
    return readTrueOnly(onboardingDoneKey);
}
QCoro::Task<> SecureStorageService::setOnboardingDone()
{
    return write(onboardingDoneKey, boolText(true));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getVaultProfilesJson()
{
    return read(vaultProfilesKey);
}
QCoro::Task<> SecureStorageService::saveVaultProfilesJson(QString json)
{
    return write(vaultProfilesKey, json);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getVaultActiveProfileId()
{
    return read(activeProfileKey);
}

QCoro::Task<> SecureStorageService::saveVaultActiveProfileId(std::optional<QString> id)
{
    if (id)
        return write(activeProfileKey, *id);
    return remove(activeProfileKey);
}

QCoro::Task<bool> SecureStorageService::getTrayEnabled()
{
    const std::optional<QString> value = co_await read(trayEnabledKey);
    co_return value != QStringLiteral("false");
}

QCoro::Task<> SecureStorageService::saveTrayEnabled(bool enabled)
{
    return write(trayEnabledKey, boolText(enabled));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getPreferredLocale()
{
    return read(preferredLocaleKey);
}

QCoro::Task<> SecureStorageService::savePreferredLocale(std::optional<QString> languageCode)
{
    if (languageCode)
        return write(preferredLocaleKey, *languageCode);
    return remove(preferredLocaleKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getThemeMode()
{
    return read(themeModeKey);
}
QCoro::Task<> SecureStorageService::saveThemeMode(QString mode)
{
    return write(themeModeKey, mode);
}
QCoro::Task<bool> SecureStorageService::getCompactView()
{
    return readTrueOnly(compactViewKey);
}
QCoro::Task<> SecureStorageService::saveCompactView(bool compact)
{
    return write(compactViewKey, boolText(compact));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getBreachRangeApiUrl()
{
    return read(breachRangeApiUrlKey);
}
QCoro::Task<> SecureStorageService::saveBreachRangeApiUrl(QString url)
{
    return write(breachRangeApiUrlKey, url);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getFaviconServiceUrl()
{
    return read(faviconServiceUrlKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getSimpleLoginApiUrl()
{
    return read(simpleLoginApiUrlKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getAddyApiUrl()
{
    return read(addyApiUrlKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getEmailAliasProvider()
{
    return read(emailAliasProviderKey);
}
QCoro::Task<> SecureStorageService::saveEmailAliasProvider(QString provider)
{
    return write(emailAliasProviderKey, provider);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getEmailAliasApiKey()
{
    return read(emailAliasApiKeyKey);
}
QCoro::Task<> SecureStorageService::saveEmailAliasApiKey(QString apiKey)
{
    return write(emailAliasApiKeyKey, apiKey);
}
QCoro::Task<> SecureStorageService::deleteEmailAliasApiKey()
{
    return remove(emailAliasApiKeyKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAppCustomPath(QString scheme)
{
    return read(appPathKeyPrefix + scheme);
}
QCoro::Task<> SecureStorageService::saveAppCustomPath(QString scheme, QString path)
{
    return write(appPathKeyPrefix + scheme, path);
}
QCoro::Task<> SecureStorageService::deleteAppCustomPath(QString scheme)
{
    return remove(appPathKeyPrefix + scheme);
}

QCoro::Task<> SecureStorageService::deleteAll()
{
    const QStringList keys = m_preferences->keys();
    for (const QString &key : keys) {
        if (key.startsWith(prefix))
            m_preferences->remove(key);
    }
    for (const QString &key : secretKeys)
        co_await m_keychain->remove(prefix + key);
}

QCoro::Task<> SecureStorageService::deleteRegisteredEntries()
{
    const OwnedStorageKeys owned = OwnedStorageRegistry::all();
    std::exception_ptr failure;
    for (const QString &key : owned.keychainKeys) {
        try {
            co_await m_keychain->remove(key);
        } catch (...) {
            // The other entries still go; the first failure is reported once all were tried.
            if (!failure)
                failure = std::current_exception();
        }
    }
    try {
        const QStringList keys = m_preferences->keys();
        for (const QString &key : keys) {
            if (OwnedStorageRegistry::ownsPreference(key))
                m_preferences->remove(key);
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<QString> storedPreferredLocale(const PreferencesStore &preferences)
{
    return preferences.value(prefix + preferredLocaleKey);
}

QCoro::Task<std::shared_ptr<SecureStorageService>> buildSecureStorageService()
{
    if (!SecretServiceKeychain::isServiceAvailable())
        throw PlatformError(
            QStringLiteral("keychain_unavailable"),
            QStringLiteral(
                "No Secret Service (such as gnome-keyring) answers on the session bus, and Olvarin keeps its secrets only in the system keychain"));
    co_return std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(),
                                                     std::make_shared<SecretServiceKeychain>());
}
