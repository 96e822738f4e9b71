#pragma once

#include "features/reprompt/presentation/reprompt_gate.h"
#include "foundation/state/provider.h"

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

// The vault screens' re-prompt gate.
class GateTrayReprompt : public TrayReprompt
{
public:
    explicit GateTrayReprompt(RepromptGate &gate) : m_gate(gate) {}
    QCoro::Task<bool> authenticate(QWidget *context) override
    {
        auto check = m_gate.authenticate(context);
        co_return co_await check;
    }

private:
    RepromptGate &m_gate; // owned by the same container
};

inline const Provider<TrayReprompt> trayRepromptProvider{[](Ref &ref) -> std::shared_ptr<TrayReprompt> {
    return std::make_shared<GateTrayReprompt>(ref.read(repromptGateProvider));
}};
