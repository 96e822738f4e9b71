#pragma once

#include "features/tray/domain/tray_labels.h"
#include "foundation/state/not_wired.h"

#include <functional>
#include <vector>

class ProviderContainer;

// What the features do around the erasure of a reset (resetApplication), in the order they run.
// The application's wiring fills the lists (shell/feature_wiring.cpp).
struct AppResetSteps
{
    // Before the erasure: locks what holds keys and shows the session as locked.
    std::vector<std::function<void(ProviderContainer &, const TrayLabels &)>> lockFirst;
    // After it: a state read from the erased store is read again.
    std::vector<std::function<void(ProviderContainer &)>> readAgain;
};

inline const Provider<AppResetSteps> appResetStepsProvider{notWired<AppResetSteps>("appResetStepsProvider")};
