#pragma once

#include "core/storage/secure_storage_service.h"
#include "foundation/state/state.h"

// True exactly when the first-run introduction was finished or skipped.
// The provider's build keeps its Ref until this task ends: `ref` outlives it.
inline const FutureProvider<bool> onboardingDoneProvider{[](Ref &ref) -> QCoro::Task<bool> {
    SecureStorageService &storage = ref.watch(secureStorageProvider);
    auto reading = storage.isOnboardingDone();
    const bool done = co_await reading;
    co_return done;
}};
