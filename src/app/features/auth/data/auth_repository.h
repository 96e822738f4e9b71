#pragma once

#include "features/auth/data/login_response.h"
#include "features/auth/data/prelogin_response.h"
#include "features/auth/data/two_factor_provider.h"

#include <QCoro/QCoroTask>

// Sign-in against the server's identity interface and the re-derivation of the master key
// for unlock and re-prompt.
class AuthRepository
{
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<PreloginResponse> prelogin(QString email) = 0;
    virtual QCoro::Task<LoginResponse> login(QString email, QString masterPassword, PreloginResponse prelogin) = 0;
    virtual QCoro::Task<LoginResponse> loginWithTwoFactor(QString code, QString deviceIdentifier, QString email,
                                                          QString passwordHash, TwoFactorProvider provider,
                                                          bool rememberDevice, PreloginResponse prelogin) = 0;
    virtual QCoro::Task<> logout() = 0;
    // True when the password opens the stored protected user key; changes no key.
    virtual QCoro::Task<bool> verifyMasterPassword(QString masterPassword) = 0;
    // On true the vault keys are unlocked in VaultCryptoService.
    virtual QCoro::Task<bool> rederiveMasterKey(QString masterPassword) = 0;
};
