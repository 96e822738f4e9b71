#pragma once

#include "features/reprompt/presentation/reprompt_dialog.h"
#include "foundation/state/provider.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class BiometricAuthenticator;

// Proves again that the user holds the vault before a protected item's secret is shown,
// copied, edited or filled: by the biometric check where there is one, else by the master
// password typed into a dialog, checked against what is stored for the current vault mode.
// It remembers nothing: every call asks again. Nothing is sent over the network and no key,
// lock state or setting changes.
class RepromptGate
{
public:
    explicit RepromptGate(ProviderContainer &container);

    // `context` is a widget on screen; the dialog opens over its window. False when the
    // context goes away meanwhile.
    QCoro::Task<bool> authenticate(QWidget *context);

    // The check the dialog runs; never fails. Local vault mode ("standalone") checks against
    // the local vault's salt and verifier, any other mode against the last sign-in's key data.
    QCoro::Task<bool> verifyPassword(QString password);

private:
    QCoro::Task<bool> tryBiometric(QString reason);
    // Verified, cancelled (false) or dismissed (none).
    QCoro::Task<std::optional<bool>> askMasterPassword(QWidget *context);

    QPointer<ProviderContainer> m_container;
    BiometricAuthenticator &m_biometrics;
};

inline const Provider<RepromptGate> repromptGateProvider{
    [](Ref &ref) { return std::make_shared<RepromptGate>(ref.container()); }};
