#pragma once

#include "features/vault/domain/vault_item.h"
#include "platform/state/provider.h"

#include <QVariantList>

// Where the local vault publishes its logins for the platform's auto-fill, home-screen and
// watch caches. This platform has none of these caches, so the default does nothing and
// takes nothing: the vault then decrypts nothing for it.
class StandaloneCacheTargets
{
public:
    virtual ~StandaloneCacheTargets() = default;
    // Whether a push would reach anything; the logins are read and decrypted only for one that does.
    virtual bool takesAutofill() const { return false; }
    virtual bool takesWidgets() const { return false; }
    // Maps {"id", "name", "username", "password", "uris"} of the logins that have a password.
    virtual void updateAutofillCache(const QVariantList &logins) { Q_UNUSED(logins) }
    virtual void clearAutofillCache() {}
    // The first login items, for the home-screen cache and then the watch cache.
    virtual void updateWidgetCaches(const QList<VaultItem> &logins) { Q_UNUSED(logins) }
    virtual void clearWidgetCaches() {}
};

inline const Provider<StandaloneCacheTargets> standaloneCacheTargetsProvider{
    [](Ref &) { return std::make_shared<StandaloneCacheTargets>(); }};
