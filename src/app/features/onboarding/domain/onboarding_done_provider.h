#pragma once

#include "core/storage/secure_storage_service.h"
#include "platform/state/state.h"

// True exactly when the first-run introduction was finished or skipped.
inline const FutureProvider<bool> onboardingDoneProvider{[](Ref &ref) -> QCoro::Task<bool> {
    SecureStorageService &storage = ref.watch(secureStorageProvider);
    co_return co_await storage.isOnboardingDone();
}};
