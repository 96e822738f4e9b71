#pragma once

#include <QString>

#include <array>

// The backup targets, in the order of their tiles and of the status queries.
enum class CloudProviderType { GoogleDrive, OneDrive, Dropbox, Mega, ICloud };

inline constexpr std::array<CloudProviderType, 5> kCloudProviderTypes{
    CloudProviderType::GoogleDrive, CloudProviderType::OneDrive, CloudProviderType::Dropbox, CloudProviderType::Mega,
    CloudProviderType::ICloud};

// The product name on the tile and in messages; never translated.
QString cloudProviderDisplayName(CloudProviderType type);
// Google Drive, OneDrive and Dropbox: signed in through the browser with a client id of their own.
inline constexpr bool isOAuthCloudProvider(CloudProviderType type)
{
    return type == CloudProviderType::GoogleDrive || type == CloudProviderType::OneDrive
           || type == CloudProviderType::Dropbox;
}
// The keychain entry that holds the type's sign-in.
QString cloudProviderKeychainKey(CloudProviderType type);
