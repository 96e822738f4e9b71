#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

class PreferencesStore;
class ProviderContainer;

// The local vault's steps in erasing this device's data (features/devices/domain/
// device_erase_steps.h). Each reports a failure through `failed` with the step's name.

// Locks the vault in use through its session, the way a user's lock drops its keys and decrypted
// items: the local vault where it is open, since a change of mode locks the vault it leaves.
void lockVaultForErasure(ProviderContainer &container, const std::function<void(const char *)> &failed);

// Closes the local vault's database, so that no connection writes the files again, then deletes
// its files, the backup copy and leftover copies included, and the copies that backups left
// beside the files the user chose (rememberBackupCopy). The container outlives the task: it
// lives as long as the application.
QCoro::Task<> deleteLocalVaultFiles(ProviderContainer &container, std::function<void(const char *)> failed);

// At start-up: wipes the copies that interrupted backups, uploads and restores left beside the
// database at `databasePath` and beside the files the user chose, however recent: one copy of the
// application runs per profile (platform/instance), so no other is writing them. Logs what it
// could not delete. Without `preferences` only the copies beside the database are looked for.
QCoro::Task<> wipeLeftoverVaultCopies(QString databasePath, std::shared_ptr<PreferencesStore> preferences);
