/*
 * Decides whether the user has proved themselves, trying biometrics first and the password dialog
 * second. authenticate() runs both steps in turn, and the dialog calls back into verifyPassword()
 * for each password typed. Failures inside a step become a plain "no" there, so they lead to the
 * next step or another try. Widgets and the container can vanish during a wait, so they are held
 * by QPointer and tested again afterwards.
 */
#include "features/reprompt/presentation/reprompt_gate.h"

#include "core/storage/secure_storage_service.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/reprompt/data/biometric_authenticator.h"
#include "features/reprompt/domain/local_vault_password_check.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>

#include <coroutine>

namespace {

// Resumes the waiting coroutine with the dialog's one answer, from the event loop rather than
// from inside the dialog's signal (which may come from its destructor).
struct DialogAnswer
{
    RepromptDialog *dialog;
    RepromptDialog::Answer answer = RepromptDialog::Answer::Dismissed;

    // Always suspends, since the dialog has only just opened and its answer needs user input.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // This object sits in the suspended coroutine's frame, which stays alive until resumed, so
        // the slot may write to it. qApp is the receiver because the dialog may be in its
        // destructor when it signals.
        QObject::connect(dialog, &RepromptDialog::answered, qApp, [this, handle](RepromptDialog::Answer a) {
            answer = a;
            QMetaObject::invokeMethod(
                qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    RepromptDialog::Answer await_resume() const noexcept { return answer; }
};

} // namespace

RepromptGate::RepromptGate(ProviderContainer &container)
    : m_container(&container), m_biometrics(container.read(biometricAuthenticatorProvider))
{
}

QCoro::Task<bool> RepromptGate::authenticate(QWidget *context)
{
    QPointer<QWidget> screen(context);
    const auto l = AppLocalizations::of(context);
    // Taken before the first wait, while the context is known to exist.
    const QString reason = l ? l->vaultRepromptBiometricReason() : QString();
    auto biometric = tryBiometric(reason);
    if (co_await biometric)
        co_return true;
    // The biometric prompt may have outlasted the screen; with no window left to ask over, the
    // answer is no.
    if (!screen)
        co_return false;
    QWidget *shown = screen;
    auto asked = askMasterPassword(shown);
    const std::optional<bool> answer = co_await asked;
    // Cancelled gives false and dismissed gives none, and both end as false here.
    co_return answer.value_or(false);
}

QCoro::Task<bool> RepromptGate::tryBiometric(QString reason)
{
    try {
        auto canCheck = m_biometrics.canCheckBiometrics();
        const bool biometrics = co_await canCheck;
        auto supported = m_biometrics.isDeviceSupported();
        const bool deviceOwner = co_await supported;
        // Either yes is enough to go on: with false and true the check still runs, and only two
        // noes skip it.
        if (!biometrics && !deviceOwner)
            co_return false;
        auto check = m_biometrics.authenticate(reason);
        // Awaited inside the try, so an error thrown by the prompt itself is caught too.
        co_return co_await check;
    } catch (...) {
        // A biometric check that cannot run counts as not passed: the password dialog follows.
        co_return false;
    }
}

QCoro::Task<std::optional<bool>> RepromptGate::askMasterPassword(QWidget *context)
{
    auto *dialog = new RepromptDialog(context, [this](QString password) { return verifyPassword(password); });
    DialogAnswer waiting{dialog};
    const RepromptDialog::Answer answer = co_await waiting;
    switch (answer) {
    case RepromptDialog::Answer::Verified: co_return true;
    case RepromptDialog::Answer::Cancelled: co_return false;
    case RepromptDialog::Answer::Dismissed: break;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> RepromptGate::verifyPassword(QString password)
{
    // An empty password is refused without touching the store.
    if (password.isEmpty() || !m_container)
        co_return false;
    try {
        auto readMode = m_container->read(secureStorageProvider).getVaultMode();
        const std::optional<QString> mode = co_await readMode;
        // The container may have gone while the mode was being read, and the next lines read from
        // it.
        if (!m_container)
            co_return false;
        // With no stored mode the comparison is false, so the check falls to the sign-in data
        // below.
        if (mode == QLatin1String("standalone")) {
            auto local = m_container->read(localVaultPasswordCheckProvider).verify(password);
            co_return co_await local;
        }
        auto server = m_container->read(authRepositoryProvider).verifyMasterPassword(password);
        co_return co_await server;
    } catch (...) {
        // Whatever stops the check (an unreadable store, damaged key data) leaves the secret
        // hidden: the dialog reports a wrong password and the user may try again.
        co_return false;
    }
}
