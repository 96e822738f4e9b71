#pragma once

#include "foundation/state/not_wired.h"

#include <QCoroTask>

#include <functional>
#include <vector>

class ProviderContainer;

// Told the name of a step that failed, inside the handler that caught the failure (the eraser
// logs the failure's text); the next step runs all the same.
using DeviceEraseFailed = std::function<void(const char *step)>;

// What the features above the devices feature keep on this device and erase themselves, in the
// order the eraser runs them. The application's wiring fills the lists (shell/feature_wiring.cpp).
// A step never throws: it reports each failure through `failed`.
struct DeviceEraseSteps
{
    // After the crypto service's keys and the signed-in session, before the database key.
    std::vector<std::function<void(ProviderContainer &, const DeviceEraseFailed &)>> dropKeys;
    // Closes and deletes a feature's databases (the local vault's, the server vault's offline
    // store). The container outlives the step: it lives as long as the application.
    std::vector<std::function<QCoro::Task<>(ProviderContainer &, DeviceEraseFailed)>> deleteDatabases;
    // After the databases, before the temporary files.
    std::vector<std::function<QCoro::Task<>(ProviderContainer &, DeviceEraseFailed)>> deleteCaches;
};

inline const Provider<DeviceEraseSteps> deviceEraseStepsProvider{
    notWired<DeviceEraseSteps>("deviceEraseStepsProvider")};
