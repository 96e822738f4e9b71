/*
 * Keeps the cloud sign-ins as texts in the system keychain and reads them back. OAuth tokens use
 * their own JSON form, while a MEGA session is a three-member object built and checked here. Both
 * kinds sit under the key that cloudProviderKeychainKey gives for the type, so clear removes
 * either of them.
 */
#include "features/cloud_backup/data/cloud_credentials_store.h"

#include "core/storage/owned_storage_registry.h"
#include "platform/keychain/keychain_backend.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Erased with everything else of this device when a remote wipe comes.
const OwnedStorageRegistration ownedByCloudBackup(
    {.keychainKeys = {
         cloudProviderKeychainKey(CloudProviderType::GoogleDrive),
         cloudProviderKeychainKey(CloudProviderType::OneDrive), cloudProviderKeychainKey(CloudProviderType::Dropbox),
         cloudProviderKeychainKey(CloudProviderType::Mega), cloudProviderKeychainKey(CloudProviderType::ICloud)}});

// The members loadMegaSession insists on. They must match the names saveMegaSession writes, or a
// stored session reads as absent.
const QStringList kMegaSessionMembers{QStringLiteral("email"), QStringLiteral("session_id"),
                                      QStringLiteral("master_key")};

} // namespace

QCoro::Task<> CloudCredentialsStore::saveTokens(CloudProviderType type, OAuthTokens tokens)
{
    QCoro::Task<> writing = m_keychain.write(cloudProviderKeychainKey(type), tokens.toJson());
    co_await writing;
}

QCoro::Task<std::optional<OAuthTokens>> CloudCredentialsStore::loadTokens(CloudProviderType type)
{
    QCoro::Task<std::optional<QString>> reading = m_keychain.read(cloudProviderKeychainKey(type));
    const std::optional<QString> stored = co_await reading;
    if (!stored)
        co_return std::nullopt;
    co_return OAuthTokens::fromJson(*stored);
}

QCoro::Task<> CloudCredentialsStore::clear(CloudProviderType type)
{
    QCoro::Task<> removing = m_keychain.remove(cloudProviderKeychainKey(type));
    co_await removing;
}

QCoro::Task<> CloudCredentialsStore::saveMegaSession(QString email, QString masterKey, QString sessionId)
{
    // The master key comes before the session id in the parameter list. All three are plain texts,
    // so swapped arguments would still compile.
    QJsonObject object;
    object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("session_id"), sessionId);
    object.insert(QStringLiteral("master_key"), masterKey);
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QCoro::Task<> writing = m_keychain.write(cloudProviderKeychainKey(CloudProviderType::Mega), text);
    co_await writing;
}

QCoro::Task<std::optional<QMap<QString, QString>>> CloudCredentialsStore::loadMegaSession()
{
    QCoro::Task<std::optional<QString>> reading = m_keychain.read(cloudProviderKeychainKey(CloudProviderType::Mega));
    const std::optional<QString> stored = co_await reading;
    if (!stored)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    // Broken JSON gives a null document, which is no object either, so this one test covers both
    // cases.
    if (!document.isObject())
        co_return std::nullopt;
    QMap<QString, QString> session;
    // All or nothing: one member that is missing or no text makes the whole session absent, so a
    // returned map has all three keys. An empty text still counts as present.
    for (const QString &member : kMegaSessionMembers) {
        const QJsonValue value = document.object().value(member);
        if (!value.isString())
            co_return std::nullopt;
        session.insert(member, value.toString());
    }
    co_return session;
}
