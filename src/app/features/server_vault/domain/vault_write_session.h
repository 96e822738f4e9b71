#pragma once

#include "features/server_vault/domain/vault_state.h"

#include <QCoroTask>

#include <functional>

class ServerVaultWriting;

// What the server vault's writes need from the holder of its state: the server writes they go
// through, and a way to show what they changed. A write shows its change only in the session it
// began in: a lock or sign-out starts the next one, and nothing saved before it appears after it.
class VaultWriteSession
{
public:
    using Change = std::function<VaultStateLoaded(const VaultStateLoaded &)>;

    virtual ~VaultWriteSession() = default;

    // The session a write starting now belongs to.
    virtual quint64 writeSession() const = 0;
    // The server writes go through this; what they decrypt on the way is cleared at the next lock.
    virtual ServerVaultWriting &serverWriting() = 0;
    // Applies the change to the state found now, when that is loaded and still of `session`.
    virtual void publishWrite(quint64 session, const Change &change) = 0;
    // A sync after a write that the vault's state cannot show by itself (an attachment's), which
    // waits for a sync begun before the write instead of joining it.
    virtual QCoro::Task<> syncAfterWrite() = 0;
};
