#include "core/preferences/compact_view_notifier.h"

#include "core/storage/secure_storage_service.h"

QCoro::Task<bool> CompactViewNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    co_return co_await storage.getCompactView();
}

QCoro::Task<> CompactViewNotifier::toggle()
{
    const bool next = !state().valueOrNull().value_or(false);
    SecureStorageService &storage = ref().read(secureStorageProvider);
    co_await storage.saveCompactView(next);
    setState(AsyncValue<bool>::data(next));
}
