#include "features/cloud_backup/domain/cloud_provider_type.h"

QString cloudProviderDisplayName(CloudProviderType type)
{
    switch (type) {
    case CloudProviderType::googleDrive: return QStringLiteral("Google Drive");
    case CloudProviderType::oneDrive: return QStringLiteral("OneDrive");
    case CloudProviderType::dropbox: return QStringLiteral("Dropbox");
    case CloudProviderType::mega: return QStringLiteral("MEGA");
    case CloudProviderType::iCloud: return QStringLiteral("iCloud Drive");
    }
    return {};
}

QString cloudProviderKeychainKey(CloudProviderType type)
{
    switch (type) {
    case CloudProviderType::googleDrive: return QStringLiteral("cloud_google");
    case CloudProviderType::oneDrive: return QStringLiteral("cloud_onedrive");
    case CloudProviderType::dropbox: return QStringLiteral("cloud_dropbox");
    case CloudProviderType::mega: return QStringLiteral("cloud_mega");
    case CloudProviderType::iCloud: return QStringLiteral("cloud_icloud");
    }
    return {};
}
