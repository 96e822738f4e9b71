#pragma once

#include <QCoroTask>

#include <functional>

class ProviderContainer;

// The server vault's step in erasing this device's data (features/devices/domain/
// device_erase_steps.h): closes the offline store, so that no connection writes its files again,
// then wipes them (the items' file, a damaged copy set aside and the outbox). A failure to wipe is
// reported through `failed`; a store that was never opened has nothing to close. The container
// outlives the task: it lives as long as the application.
QCoro::Task<> deleteOfflineStoreFiles(ProviderContainer &container, std::function<void(const char *)> failed);
