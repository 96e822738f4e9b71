#include "features/favicon/data/favicon_cache_erasure.h"

#include "core/coded_failures.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "foundation/state/provider_container.h"

// The container outlives the task: it lives as long as the application.
QCoro::Task<> deleteFaviconCache(ProviderContainer &container, std::function<void(const char *)> failed)
{
    try {
        auto clearing = container.read(faviconCacheServiceProvider).clear();
        if (!co_await clearing)
            throw DetailedException(QStringLiteral("wipe_incomplete"), QStringLiteral("favicon cache left"));
    } catch (...) {
        failed("favicon cache");
    }
}
