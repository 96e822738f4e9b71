/*
 * Loads a stored yes-or-no setting and flips it on request. The flipped value is published only
 * after the storage write has completed, so a failed write leaves the published value unchanged.
 */
#include "core/preferences/compact_view_notifier.h"

#include "core/storage/secure_storage_service.h"

QCoro::Task<bool> CompactViewNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    auto reading = storage.getCompactView();
    const bool compact = co_await reading;
    co_return compact;
}

QCoro::Task<> CompactViewNotifier::toggle()
{
    const bool next = !state().valueOrNull().value_or(false);
    SecureStorageService &storage = ref().read(secureStorageProvider);
    auto writing = storage.saveCompactView(next);
    co_await writing;
    setState(AsyncValue<bool>::data(next));
}
