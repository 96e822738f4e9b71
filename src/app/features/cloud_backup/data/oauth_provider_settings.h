#pragma once

#include "features/cloud_backup/domain/cloud_provider_type.h"

#include <QString>
#include <QUrl>

class PreferencesStore;

// Where one OAuth cloud service lives and which client id this application has there. The
// defaults are the services' public addresses; the client id has none, and a provider without
// one cannot connect. Preferences "cloud_<service>_<field>" replace them (tests point them at
// local servers).
struct OAuthProviderSettings
{
    QString clientId;
    QUrl authorizeUrl;
    QUrl tokenUrl;
    QString apiBaseUrl;     // Dropbox's API host, Google's API host, Microsoft Graph
    QString contentBaseUrl; // Dropbox's content host; empty for the others
    int connectTimeoutMs = 15000;
    int receiveTimeoutMs = 60000; // for the first byte of an answer and between its bytes

    // The public defaults of googleDrive, oneDrive or dropbox.
    static OAuthProviderSettings defaults(CloudProviderType type);
    // The defaults with what the preferences store names instead.
    static OAuthProviderSettings fromPreferences(CloudProviderType type, const PreferencesStore &preferences);
    // The preference that holds the service's client id: "cloud_google_client_id", …
    static QString clientIdKey(CloudProviderType type);
};
