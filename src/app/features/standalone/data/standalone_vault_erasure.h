#pragma once

#include <QCoroTask>

#include <functional>

class ProviderContainer;

// The local vault's steps in erasing this device's data (features/devices/domain/
// device_erase_steps.h). Each reports a failure through `failed` with the step's name.

// Locks the local vault: its key and decrypted items go the way a user's lock drops them.
void lockLocalVaultForErasure(ProviderContainer &container, const std::function<void(const char *)> &failed);

// Closes the local vault's database, so that no connection writes the files again, then deletes
// its files, the backup copy and leftover copies included. The container outlives the task: it
// lives as long as the application.
QCoro::Task<> deleteLocalVaultFiles(ProviderContainer &container, std::function<void(const char *)> failed);
