#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// Checks a master password against the local vault of this device. The local vault is built on
// the vault screens that ask for this check, so it supplies the check from above
// (standalone/data) rather than being reached from here.
class LocalVaultPasswordCheck
{
public:
    virtual ~LocalVaultPasswordCheck() = default;
    // False for a wrong password and for a local vault that is not complete; never throws.
    virtual QCoro::Task<bool> verify(QString password) = 0;
};

std::shared_ptr<LocalVaultPasswordCheck> makeLocalVaultPasswordCheck(Ref &ref);

inline const Provider<LocalVaultPasswordCheck> localVaultPasswordCheckProvider{makeLocalVaultPasswordCheck};
