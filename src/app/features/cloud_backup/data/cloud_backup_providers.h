#pragma once

#include "features/cloud_backup/data/dropbox_provider.h"
#include "features/cloud_backup/data/google_drive_provider.h"
#include "features/cloud_backup/data/icloud_provider.h"
#include "features/cloud_backup/data/mega_provider.h"
#include "features/cloud_backup/data/one_drive_provider.h"
#include "features/cloud_backup/domain/cloud_backup_service.h"
#include "foundation/state/provider.h"

// One instance of each for the whole process, made on first use. The store and the MEGA and
// iCloud Drive providers are declared beside their classes.
extern const Provider<DropboxProvider> dropboxProviderProvider;
extern const Provider<GoogleDriveProvider> googleDriveProviderProvider;
extern const Provider<OneDriveProvider> oneDriveProviderProvider;

// The router over the five providers.
extern const Provider<CloudBackupService> cloudBackupServiceProvider;
// Whether each of the five is connected, asked all at once; fails when one of them fails. The
// cloud backup page invalidates it after every connect and disconnect.
extern const FutureProvider<CloudAuthStatus> cloudAuthStatusProvider;
