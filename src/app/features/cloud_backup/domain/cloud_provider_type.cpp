/*
 * Maps each backup target to its fixed texts: the name people see and the key its sign-in is
 * stored under.
 */
#include "features/cloud_backup/domain/cloud_provider_type.h"

QString cloudProviderDisplayName(CloudProviderType type)
{
    switch (type) {
    case CloudProviderType::GoogleDrive: return QStringLiteral("Google Drive");
    case CloudProviderType::OneDrive: return QStringLiteral("OneDrive");
    case CloudProviderType::Dropbox: return QStringLiteral("Dropbox");
    case CloudProviderType::Mega: return QStringLiteral("MEGA");
    case CloudProviderType::ICloud: return QStringLiteral("iCloud Drive");
    }
    // Reached only by a value outside the enumeration; the answer is then an empty string.
    return {};
}

QString cloudProviderKeychainKey(CloudProviderType type)
{
    // These keys find sign-ins that are already stored. Changing one leaves the old entry behind
    // under its former key, and the user appears signed out.
    switch (type) {
    case CloudProviderType::GoogleDrive: return QStringLiteral("cloud_google");
    case CloudProviderType::OneDrive: return QStringLiteral("cloud_onedrive");
    case CloudProviderType::Dropbox: return QStringLiteral("cloud_dropbox");
    case CloudProviderType::Mega: return QStringLiteral("cloud_mega");
    case CloudProviderType::ICloud: return QStringLiteral("cloud_icloud");
    }
    return {};
}
