#pragma once

#include <QCoroTask>

#include <functional>

class ProviderContainer;

// The favicon cache's step in erasing this device's data (features/devices/domain/
// device_erase_steps.h): deletes the cached icons, reporting a failure through `failed`. The
// container outlives the task: it lives as long as the application.
QCoro::Task<> deleteFaviconCache(ProviderContainer &container, std::function<void(const char *)> failed);
