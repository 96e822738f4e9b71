#pragma once

#include "features/import/domain/third_party_provider_type.h"
#include "features/vault/domain/vault_item.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QObject;

// One source of the import from other password managers. What it stores to count as connected
// outlives the process until disconnect(). Failures carry the text the page shows.
class ThirdPartyVaultProvider
{
public:
    virtual ~ThirdPartyVaultProvider() = default;

    virtual ThirdPartyProviderType type() const = 0;
    // Whether the source holds what it needs to load items.
    virtual QCoro::Task<bool> isConnected() = 0;
    // Asks the user for what the source needs (its dialogs open over `context`, the page) and
    // stores it. Ends without effect when the user cancels or the page has gone meanwhile.
    virtual QCoro::Task<> connect(QPointer<QObject> context) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<QList<VaultItem>> loadItems() = 0;
    // How many items the last load found but could not read (they are not among its items, or
    // only as far as their plain fields go); the page reports them.
    virtual int unreadableInLastLoad() const { return 0; }
};
