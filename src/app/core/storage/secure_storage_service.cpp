/*
 * Stores settings and secrets as text under prefixed names, secrets in the system keychain and the
 * rest in the preferences store. The named getters and setters end in read(), write() or remove(),
 * where isSecret() picks the store; read() also moves a secret still lying in the preferences into
 * the keychain. Booleans and integers are converted to and from text on the way. The key
 * constants, the list of secrets and the registration of owned names have to agree, since routing
 * and erasing rely on them. The free functions at the end build the service and read two settings
 * synchronously.
 */
#include "core/storage/secure_storage_service.h"

#include "core/storage/owned_storage_registry.h"
#include "platform/keychain/secret_service_keychain.h"
#include "platform/platform_error.h"

#include <QRegularExpression>

namespace {

// Part of each stored name: deleteAll() recognises its preferences by it, and changing it would
// orphan what is already stored.
const QString kPrefix = QStringLiteral("sv_");

// These texts are the names under which existing installations hold their values; changing one
// makes the old entry unreachable through this class. A new key also belongs in kSecretKeys or in
// the registration below.
const QString kUserEmailKey = QStringLiteral("user_email");
const QString kAccessTokenKey = QStringLiteral("access_token");
const QString kRefreshTokenKey = QStringLiteral("refresh_token");
const QString kVaultProfileKeyKey = QStringLiteral("vault_profile_key");
const QString kKdfInfoKey = QStringLiteral("kdf_info_json");
const QString kSavedPasswordKey = QStringLiteral("saved_password");
const QString kRememberPasswordKey = QStringLiteral("remember_password");
const QString kDeviceIdentifierKey = QStringLiteral("device_identifier");
const QString kVaultModeKey = QStringLiteral("vault_mode");
const QString kLocalVaultSaltKey = QStringLiteral("standalone_salt");
const QString kLocalVaultVerifierKey = QStringLiteral("standalone_verifier");
const QString kDbKeyKey = QStringLiteral("db_encryption_key");
const QString kAutoLockMinutesKey = QStringLiteral("auto_lock_minutes");
const QString kInternalUrlKey = QStringLiteral("server_internal_url");
const QString kExternalUrlKey = QStringLiteral("server_external_url");
const QString kPinnedCertKey = QStringLiteral("server_pinned_cert_sha256");
const QString kAllowSelfSignedKey = QStringLiteral("server_allow_self_signed");
const QString kConnectTimeoutKey = QStringLiteral("server_connect_timeout");
// Named in the time-out message for users to add to the settings file, hence a plain word form.
const QString kReceiveTimeoutKey = QStringLiteral("server-receive-timeout");
const QString kOnboardingDoneKey = QStringLiteral("onboarding_done");
const QString kVaultProfilesKey = QStringLiteral("vault_profiles_json");
const QString kActiveProfileKey = QStringLiteral("vault_active_profile_id");
const QString kTrayEnabledKey = QStringLiteral("tray_enabled");
const QString kPreferredLocaleKey = QStringLiteral("preferred_locale");
const QString kThemeModeKey = QStringLiteral("theme_mode");
const QString kCompactViewKey = QStringLiteral("compact_view");
const QString kEmailAliasProviderKey = QStringLiteral("email_alias_provider");
const QString kEmailAliasApiKeyKey = QStringLiteral("email_alias_api_key");
const QString kBreachRangeApiUrlKey = QStringLiteral("breach_range_api_url");
const QString kFaviconServiceUrlKey = QStringLiteral("favicon_service_url");
const QString kSimpleLoginApiUrlKey = QStringLiteral("simplelogin_api_url");
const QString kAddyApiUrlKey = QStringLiteral("addy_api_url");
// Completed with a URI scheme at run time: "ssh" gives "sv_app_path_ssh", which is why the
// registration lists it as a prefix.
const QString kAppPathKeyPrefix = QStringLiteral("app_path_");

// Membership decides the store for read(), write() and remove(). Adding a key that used to be a
// preference moves its value to the keychain on the next read; taking one out would leave the
// keychain value behind, unread. File-scope objects are built from top to bottom, so this list
// must stay below the keys it names.
const QStringList kSecretKeys = {kAccessTokenKey, kRefreshTokenKey, kSavedPasswordKey, kDbKeyKey, kEmailAliasApiKeyKey};

QStringList stored(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys)
        names << kPrefix + key;
    return names;
}

// The three lists are keychain entries, exact preference names and preference prefixes, in the
// order of OwnedStorageKeys. A key left out is still read and written, but
// deleteRegisteredEntries() does not erase it unless a registered prefix covers it.
const OwnedStorageRegistration ownedBySettingsStore({
    stored(kSecretKeys),
    stored({kUserEmailKey,         kVaultProfileKeyKey,    kKdfInfoKey,
            kRememberPasswordKey,  kDeviceIdentifierKey,   kVaultModeKey,
            kLocalVaultSaltKey,    kLocalVaultVerifierKey, kAutoLockMinutesKey,
            kInternalUrlKey,       kExternalUrlKey,        kPinnedCertKey,
            kAllowSelfSignedKey,   kConnectTimeoutKey,     kReceiveTimeoutKey,
            kOnboardingDoneKey,    kVaultProfilesKey,      kActiveProfileKey,
            kTrayEnabledKey,       kPreferredLocaleKey,    kThemeModeKey,
            kCompactViewKey,       kEmailAliasProviderKey, kBreachRangeApiUrlKey,
            kFaviconServiceUrlKey, kSimpleLoginApiUrlKey,  kAddyApiUrlKey}),
    stored({kAppPathKeyPrefix}),
});

bool isSecret(const QString &key)
{
    return kSecretKeys.contains(key);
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

// The key is taken by value because the coroutine may suspend and then needs its own copy. For a
// secret the keychain's answer wins even when it is an empty text; the preferences are looked at
// only when it gives none.
QCoro::Task<std::optional<QString>> SecureStorageService::read(QString key)
{
    const QString stored = kPrefix + key;
    if (!isSecret(key))
        co_return m_preferences->value(stored);
    std::optional<QString> value = co_await m_keychain->read(stored);
    if (value)
        co_return value;
    // Earlier versions kept secrets in the preferences file: move such a value over.
    const std::optional<QString> legacy = m_preferences->value(stored);
    if (!legacy)
        co_return std::nullopt;
    // Written before the old copy is removed: if the keychain write throws, the secret is still in
    // the preferences and the next read tries again.
    co_await m_keychain->write(stored, *legacy);
    m_preferences->remove(stored);
    co_return legacy;
}

QCoro::Task<> SecureStorageService::write(QString key, QString value)
{
    const QString stored = kPrefix + key;
    if (!isSecret(key)) {
        m_preferences->setValue(stored, value);
        co_return;
    }
    // If this throws, the preferences stay untouched and the failure reaches the caller; a secret
    // is never written there instead.
    co_await m_keychain->write(stored, value);
    // A clear-text copy left by an earlier version must not outlive the new value.
    if (m_preferences->value(stored))
        m_preferences->remove(stored);
}

QCoro::Task<> SecureStorageService::remove(QString key)
{
    const QString stored = kPrefix + key;
    if (isSecret(key))
        co_await m_keychain->remove(stored);
    // Also for secrets: a leftover clear-text copy would otherwise come back on the next read.
    m_preferences->remove(stored);
}

// The comparison is exact: a missing value, "TRUE" and "1" all read as false.
QCoro::Task<bool> SecureStorageService::readTrueOnly(QString key)
{
    const std::optional<QString> value = co_await read(key);
    co_return value == QStringLiteral("true");
}

QCoro::Task<std::optional<int>> SecureStorageService::readInteger(QString key)
{
    // toInt() would accept surrounding spaces, so the pattern refuses " 15" first. It lets
    // "99999999999" through, which toInt() then rejects as too large for an int. The range is left
    // to the caller: "-5" gives -5.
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
    // Not a coroutine: the task of read() is handed on directly, as in the other one-line
    // accessors, and the key lives in that coroutine's own frame.
    return read(kUserEmailKey);
}
QCoro::Task<> SecureStorageService::saveUserEmail(QString email)
{
    return write(kUserEmailKey, email);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAccessToken()
{
    return read(kAccessTokenKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getRefreshToken()
{
    return read(kRefreshTokenKey);
}

QCoro::Task<> SecureStorageService::saveTokens(QString accessToken, QString refreshToken)
{
    // Both writes run at once; the exception of either reaches the caller.
    auto access = write(kAccessTokenKey, accessToken);
    auto refresh = write(kRefreshTokenKey, refreshToken);
    co_await access;
    co_await refresh;
}

QCoro::Task<> SecureStorageService::deleteTokens()
{
    // Raised before the first removal starts, so the count has already changed while the removals
    // are pending. deleteAll() and deleteRegisteredEntries() keep to the same order.
    ++m_tokenRemovals;
    auto access = remove(kAccessTokenKey);
    auto refresh = remove(kRefreshTokenKey);
    co_await access;
    co_await refresh;
}

QCoro::Task<std::optional<QString>> SecureStorageService::getVaultProfileKey()
{
    return read(kVaultProfileKeyKey);
}
QCoro::Task<> SecureStorageService::saveVaultProfileKey(QString key)
{
    return write(kVaultProfileKeyKey, key);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getKdfInfo()
{
    return read(kKdfInfoKey);
}
QCoro::Task<> SecureStorageService::saveKdfInfo(QString json)
{
    return write(kKdfInfoKey, json);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getSavedPassword()
{
    return read(kSavedPasswordKey);
}
QCoro::Task<> SecureStorageService::savePassword(QString password)
{
    return write(kSavedPasswordKey, password);
}
QCoro::Task<> SecureStorageService::deleteSavedPassword()
{
    return remove(kSavedPasswordKey);
}
QCoro::Task<bool> SecureStorageService::getRememberPassword()
{
    return readTrueOnly(kRememberPasswordKey);
}
// Changes the flag alone: turning it off leaves a saved password in place until
// deleteSavedPassword() or one of the erasing methods runs.
QCoro::Task<> SecureStorageService::saveRememberPassword(bool remember)
{
    return write(kRememberPasswordKey, boolText(remember));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getDeviceIdentifier()
{
    return read(kDeviceIdentifierKey);
}
QCoro::Task<> SecureStorageService::saveDeviceIdentifier(QString identifier)
{
    return write(kDeviceIdentifierKey, identifier);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getVaultMode()
{
    return read(kVaultModeKey);
}
QCoro::Task<> SecureStorageService::saveVaultMode(QString mode)
{
    return write(kVaultModeKey, mode);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getStandaloneSalt()
{
    return read(kLocalVaultSaltKey);
}
QCoro::Task<> SecureStorageService::saveStandaloneSalt(QString salt)
{
    return write(kLocalVaultSaltKey, salt);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getStandaloneVerifier()
{
    return read(kLocalVaultVerifierKey);
}
QCoro::Task<> SecureStorageService::saveStandaloneVerifier(QString verifier)
{
    return write(kLocalVaultVerifierKey, verifier);
}

// DbCryptoService::init() takes nullopt to mean that no key exists yet and stores a new one, so a
// failed read must reach it as an exception and not as nullopt.
QCoro::Task<std::optional<QString>> SecureStorageService::getDbKey()
{
    return read(kDbKeyKey);
}
QCoro::Task<> SecureStorageService::saveDbKey(QString key)
{
    return write(kDbKeyKey, key);
}

QCoro::Task<std::optional<int>> SecureStorageService::getAutoLockMinutes()
{
    return readInteger(kAutoLockMinutesKey);
}

QCoro::Task<> SecureStorageService::saveAutoLockMinutes(std::optional<int> minutes)
{
    // Without a value the entry is removed and the getter gives nullopt again; 0 is stored as "0"
    // and stays distinct from that.
    if (minutes)
        return write(kAutoLockMinutesKey, QString::number(*minutes));
    return remove(kAutoLockMinutesKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getInternalUrl()
{
    return read(kInternalUrlKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getExternalUrl()
{
    return read(kExternalUrlKey);
}

QCoro::Task<> SecureStorageService::saveServerConfig(QString internalUrl, QString externalUrl)
{
    // Both keys are plain preferences, so each write has finished when its call returns; the
    // awaits below only pass on an exception it kept.
    auto internal = write(kInternalUrlKey, internalUrl);
    auto external = write(kExternalUrlKey, externalUrl);
    co_await internal;
    co_await external;
}

QCoro::Task<std::optional<QString>> SecureStorageService::getPinnedCertSha256()
{
    return read(kPinnedCertKey);
}

QCoro::Task<> SecureStorageService::savePinnedCertSha256(std::optional<QString> fingerprint)
{
    // An empty text is treated like nullopt and removes the pin, so no empty fingerprint gets
    // stored.
    if (fingerprint && !fingerprint->isEmpty())
        return write(kPinnedCertKey, *fingerprint);
    return remove(kPinnedCertKey);
}

QCoro::Task<bool> SecureStorageService::getAllowSelfSigned()
{
    return readTrueOnly(kAllowSelfSignedKey);
}
QCoro::Task<> SecureStorageService::saveAllowSelfSigned(bool allow)
{
    return write(kAllowSelfSignedKey, boolText(allow));
}
QCoro::Task<std::optional<int>> SecureStorageService::getConnectTimeout()
{
    return readInteger(kConnectTimeoutKey);
}
QCoro::Task<std::optional<int>> SecureStorageService::getReceiveTimeout()
{
    return readInteger(kReceiveTimeoutKey);
}

QCoro::Task<bool> SecureStorageService::isOnboardingDone()
{
    return readTrueOnly(kOnboardingDoneKey);
}
QCoro::Task<> SecureStorageService::setOnboardingDone()
{
    // Nothing here ever stores "false" for this key: the flag goes back only when the entries are
    // erased.
    return write(kOnboardingDoneKey, boolText(true));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getVaultProfilesJson()
{
    return read(kVaultProfilesKey);
}
QCoro::Task<> SecureStorageService::saveVaultProfilesJson(QString json)
{
    return write(kVaultProfilesKey, json);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getVaultActiveProfileId()
{
    return read(kActiveProfileKey);
}

QCoro::Task<> SecureStorageService::saveVaultActiveProfileId(std::optional<QString> id)
{
    // Unlike the pinned certificate, an empty ID is stored as an empty text; only nullopt removes
    // the entry.
    if (id)
        return write(kActiveProfileKey, *id);
    return remove(kActiveProfileKey);
}

QCoro::Task<bool> SecureStorageService::getTrayEnabled()
{
    const std::optional<QString> value = co_await read(kTrayEnabledKey);
    // The reverse of readTrueOnly(): a missing or unknown value means on, and only the exact text
    // "false" means off.
    co_return value != QStringLiteral("false");
}

QCoro::Task<> SecureStorageService::saveTrayEnabled(bool enabled)
{
    return write(kTrayEnabledKey, boolText(enabled));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getPreferredLocale()
{
    return read(kPreferredLocaleKey);
}

QCoro::Task<> SecureStorageService::savePreferredLocale(std::optional<QString> languageCode)
{
    if (languageCode)
        return write(kPreferredLocaleKey, *languageCode);
    return remove(kPreferredLocaleKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getThemeMode()
{
    return read(kThemeModeKey);
}
QCoro::Task<> SecureStorageService::saveThemeMode(QString mode)
{
    return write(kThemeModeKey, mode);
}
QCoro::Task<bool> SecureStorageService::getCompactView()
{
    return readTrueOnly(kCompactViewKey);
}
QCoro::Task<> SecureStorageService::saveCompactView(bool compact)
{
    return write(kCompactViewKey, boolText(compact));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getBreachRangeApiUrl()
{
    return read(kBreachRangeApiUrlKey);
}
QCoro::Task<> SecureStorageService::saveBreachRangeApiUrl(QString url)
{
    return write(kBreachRangeApiUrlKey, url);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getFaviconServiceUrl()
{
    return read(kFaviconServiceUrlKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getSimpleLoginApiUrl()
{
    return read(kSimpleLoginApiUrlKey);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getAddyApiUrl()
{
    return read(kAddyApiUrlKey);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getEmailAliasProvider()
{
    return read(kEmailAliasProviderKey);
}
QCoro::Task<> SecureStorageService::saveEmailAliasProvider(QString provider)
{
    return write(kEmailAliasProviderKey, provider);
}
QCoro::Task<std::optional<QString>> SecureStorageService::getEmailAliasApiKey()
{
    return read(kEmailAliasApiKeyKey);
}
QCoro::Task<> SecureStorageService::saveEmailAliasApiKey(QString apiKey)
{
    return write(kEmailAliasApiKeyKey, apiKey);
}
QCoro::Task<> SecureStorageService::deleteEmailAliasApiKey()
{
    return remove(kEmailAliasApiKeyKey);
}

// The scheme goes into the key as it is given, so "SSH" and "ssh" are different keys; reading,
// saving and deleting must use one spelling, such as the lower case of uriSchemeOf().
QCoro::Task<std::optional<QString>> SecureStorageService::getAppCustomPath(QString scheme)
{
    return read(kAppPathKeyPrefix + scheme);
}
QCoro::Task<> SecureStorageService::saveAppCustomPath(QString scheme, QString path)
{
    return write(kAppPathKeyPrefix + scheme, path);
}
QCoro::Task<> SecureStorageService::deleteAppCustomPath(QString scheme)
{
    return remove(kAppPathKeyPrefix + scheme);
}

// Erases the entries of this class: every preference with its prefix, then the secrets. Entries
// that other parts registered under different names remain; deleteRegisteredEntries() covers
// those.
QCoro::Task<> SecureStorageService::deleteAll()
{
    ++m_tokenRemovals;
    const QStringList keys = m_preferences->keys();
    for (const QString &key : keys) {
        if (key.startsWith(kPrefix))
            m_preferences->remove(key);
    }
    // The keychain is not searched by prefix as the preferences are, so its entries go one by one
    // from the list of secrets.
    for (const QString &key : kSecretKeys)
        co_await m_keychain->remove(kPrefix + key);
}

// Erases what every part of the program has registered, this class's entries included. A failing
// keychain entry does not stop the rest, but the caller still gets the first failure at the end,
// so an exception from here means that something may be left, not that nothing was erased.
QCoro::Task<> SecureStorageService::deleteRegisteredEntries()
{
    ++m_tokenRemovals;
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
    // The preferences are cleared even after a keychain failure; `failure` then keeps the earlier
    // exception.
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

// A synchronous read for callers that have a preferences store but no service. It works because
// the locale is not a secret; a value kept in the keychain could not be read this way.
std::optional<QString> storedPreferredLocale(const PreferencesStore &preferences)
{
    return preferences.value(kPrefix + kPreferredLocaleKey);
}

// Bypasses read() in the same way, so the theme key has to stay out of kSecretKeys too.
std::optional<QString> storedThemeMode(const PreferencesStore &preferences)
{
    return preferences.value(kPrefix + kThemeModeKey);
}

std::shared_ptr<KeychainBackend> openSystemKeychain()
{
    // Asked before the keychain object is made, so that an absent service is reported here and not
    // at the first read of a secret. There is no fallback to the preferences.
    if (!SecretServiceKeychain::isServiceAvailable())
        throw PlatformError(
            QStringLiteral("keychain_unavailable"),
            QStringLiteral(
                "No Secret Service (such as gnome-keyring) answers on the session bus, and Olvarin keeps its secrets only in the system keychain"));
    return std::make_shared<SecretServiceKeychain>();
}

QCoro::Task<std::shared_ptr<SecureStorageService>> buildSecureStorageService()
{
    // openSystemKeychain() runs inside the coroutine, so its exception appears when the task is
    // awaited, not at the call.
    co_return co_await buildSecureStorageService(openSystemKeychain());
}

QCoro::Task<std::shared_ptr<SecureStorageService>> buildSecureStorageService(std::shared_ptr<KeychainBackend> keychain)
{
    co_return std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(), std::move(keychain));
}
