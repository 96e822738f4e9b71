#pragma once

#include "foundation/state/not_wired.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// Checks a master password against the local vault of this device. The local vault is built on
// the vault screens that ask for this check, so the application layer supplies its check from
// above rather than this feature reaching up to it.
class LocalVaultPasswordCheck
{
public:
    virtual ~LocalVaultPasswordCheck() = default;
    // False for a wrong password and for a local vault that is not complete; never throws.
    virtual QCoro::Task<bool> verify(QString password) = 0;
};

inline const Provider<LocalVaultPasswordCheck> localVaultPasswordCheckProvider{
    notWired<LocalVaultPasswordCheck>("localVaultPasswordCheckProvider")};
