/*
 * Works out where each OAuth drive is reached and under which client id. fromPreferences() starts
 * from the built-in addresses and lets each non-blank preference replace one field. The keys are
 * put together from a prefix per service and a shared field name, and the same two parts produce
 * the list registered for erasure, so reading and wiping agree on the names.
 */
#include "features/cloud_backup/data/oauth_provider_settings.h"

#include "core/storage/owned_storage_registry.h"
#include "platform/preferences/preferences_store.h"

namespace {

QString cloudSettingsPrefix(CloudProviderType type)
{
    switch (type) {
    case CloudProviderType::GoogleDrive: return QStringLiteral("cloud_google_");
    case CloudProviderType::OneDrive: return QStringLiteral("cloud_onedrive_");
    default: return QStringLiteral("cloud_dropbox_");
    }
}

// These must stay above ownedByCloudSettings: namespace-scope objects of one source file are
// initialised in the order of their definition, and its key list reads them.
const QString kCloudClientIdField = QStringLiteral("client_id");
const QString kCloudAuthorizeUrlField = QStringLiteral("authorize_url");
const QString kCloudTokenUrlField = QStringLiteral("token_url");
const QString kCloudApiUrlField = QStringLiteral("api_url");
const QString kCloudContentUrlField = QStringLiteral("content_url");

QStringList cloudSettingsKeys()
{
    QStringList keys;
    // Three services times five fields give 15 keys, from cloud_google_client_id to
    // cloud_dropbox_content_url. A new service or field has to be added here too, or its
    // preference is not registered for the wipe.
    for (const CloudProviderType type :
         {CloudProviderType::GoogleDrive, CloudProviderType::OneDrive, CloudProviderType::Dropbox}) {
        for (const QString &field : {kCloudClientIdField, kCloudAuthorizeUrlField, kCloudTokenUrlField,
                                     kCloudApiUrlField, kCloudContentUrlField})
            keys.append(cloudSettingsPrefix(type) + field);
    }
    return keys;
}

// Erased with everything else of this device when a remote wipe comes.
const OwnedStorageRegistration ownedByCloudSettings({.keychainKeys = {}, .preferenceKeys = cloudSettingsKeys()});

} // namespace

OAuthProviderSettings OAuthProviderSettings::defaults(CloudProviderType type)
{
    // Filled by position: client id, authorize, token, API and content address. The time-outs are
    // left out and keep the header's 15000 and 60000 ms.
    switch (type) {
    case CloudProviderType::GoogleDrive:
        return {{},
                QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
                QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
                QStringLiteral("https://www.googleapis.com"),
                {}};
    case CloudProviderType::OneDrive:
        return {{},
                QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")),
                QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")),
                QStringLiteral("https://graph.microsoft.com/v1.0"),
                {}};
    default:
        return {{},
                QUrl(QStringLiteral("https://www.dropbox.com/oauth2/authorize")),
                QUrl(QStringLiteral("https://api.dropboxapi.com/oauth2/token")),
                QStringLiteral("https://api.dropboxapi.com/2"),
                QStringLiteral("https://content.dropboxapi.com/2")};
    }
}

QString OAuthProviderSettings::clientIdKey(CloudProviderType type)
{
    return cloudSettingsPrefix(type) + kCloudClientIdField;
}

OAuthProviderSettings OAuthProviderSettings::fromPreferences(CloudProviderType type,
                                                             const PreferencesStore &preferences)
{
    OAuthProviderSettings settings = defaults(type);
    // A missing key and one that holds just spaces both come back empty, and the default then
    // stays.
    const auto read = [&](const QString &field) {
        return preferences.value(cloudSettingsPrefix(type) + field).value_or(QString()).trimmed();
    };
    if (const QString v = read(kCloudClientIdField); !v.isEmpty())
        settings.clientId = v;
    if (const QString v = read(kCloudAuthorizeUrlField); !v.isEmpty())
        settings.authorizeUrl = QUrl(v);
    if (const QString v = read(kCloudTokenUrlField); !v.isEmpty())
        settings.tokenUrl = QUrl(v);
    if (const QString v = read(kCloudApiUrlField); !v.isEmpty())
        settings.apiBaseUrl = v;
    if (const QString v = read(kCloudContentUrlField); !v.isEmpty())
        settings.contentBaseUrl = v;
    return settings;
}
