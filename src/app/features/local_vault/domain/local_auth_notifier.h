#pragma once

#include "features/local_vault/domain/local_auth_state.h"
#include "foundation/state/notifier.h"

#include <QCoroTask>

// Creates a local vault and unlocks an existing one. A vault exists when its salt is stored;
// its password is proven by the stored verifier. Both operations report through the state
// and never fail to their caller.
class LocalAuthNotifier : public Notifier<LocalAuthState>
{
    Q_OBJECT
public:
    QCoro::Task<> createVault(QString password);
    QCoro::Task<> login(QString password);
    void resetError() { setState(LocalAuthIdle{}); }

protected:
    LocalAuthState build() override { return LocalAuthIdle{}; }

private:
    // Opens the vault with the derived keys; a vault that cannot be read drops the keys.
    QCoro::Task<> openVault();
};

inline const NotifierProvider<LocalAuthNotifier> localAuthNotifierProvider;
