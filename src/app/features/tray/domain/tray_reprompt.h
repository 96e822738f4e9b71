#pragma once

#include "platform/state/provider.h"

#include <qcoro/qcorotask.h>

class QWidget;

// The master-password re-prompt as the tray uses it: asks in the given window, answers yes
// or no.
class TrayReprompt
{
public:
    virtual ~TrayReprompt() = default;
    virtual QCoro::Task<bool> authenticate(QWidget *context) = 0;
};

// Grants nothing, so a value that asks for the master password is never copied unchecked.
class DenyingTrayReprompt : public TrayReprompt
{
public:
    QCoro::Task<bool> authenticate(QWidget *) override { co_return false; }
};

// The re-prompt gate of the vault screens plugs in here.
inline const Provider<TrayReprompt> trayRepromptProvider{
    [](Ref &) -> std::shared_ptr<TrayReprompt> { return std::make_shared<DenyingTrayReprompt>(); }};
