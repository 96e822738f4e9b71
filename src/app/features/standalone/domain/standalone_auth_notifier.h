#pragma once

#include "features/standalone/domain/standalone_auth_state.h"
#include "foundation/state/notifier.h"

#include <QCoroTask>

// Creates a local vault and unlocks an existing one. A vault exists when its salt is stored;
// its password is proven by the stored verifier. Both operations report through the state
// and never fail to their caller.
class StandaloneAuthNotifier : public Notifier<StandaloneAuthState>
{
    Q_OBJECT
public:
    QCoro::Task<> createVault(QString password);
    QCoro::Task<> login(QString password);
    void resetError() { setState(StandaloneAuthIdle{}); }

protected:
    StandaloneAuthState build() override { return StandaloneAuthIdle{}; }

private:
    // Opens the vault with the derived keys; a vault that cannot be read drops the keys.
    QCoro::Task<> openVault();
};

inline const NotifierProvider<StandaloneAuthNotifier> standaloneAuthNotifierProvider;
