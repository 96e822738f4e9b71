#pragma once

#include "features/auth/data/prelogin_response.h"
#include "features/auth/domain/auth_state.h"
#include "foundation/state/notifier.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// The sign-in state of server mode and every sign-in flow. No operation throws: each
// failure ends in AuthStateError (or idle, for a cancelled passkey dialog).
class AuthNotifier : public AsyncNotifier<AuthState>
{
    Q_OBJECT
public:
    // `email` is trimmed by the caller; the password is used as typed.
    QCoro::Task<> login(QString email, QString masterPassword, bool rememberPassword);
    QCoro::Task<> submitTwoFactor(QString code, TwoFactorProvider provider, bool rememberDevice);
    void cancelTwoFactor();
    QCoro::Task<> loginWithPasskey(std::optional<QString> email);
    // Ends the session: keys dropped, tokens deleted, locked. Account data stay for next time.
    QCoro::Task<> logout();

    bool hasPendingTwoFactor() const { return m_pending.has_value(); }

protected:
    QCoro::Task<AuthState> build() override;

private:
    // What the second step sends again, kept between the two steps only.
    struct PendingTwoFactor
    {
        QString email;
        QString passwordHash;
        QString deviceIdentifier;
        PreloginResponse prelogin;
        QList<TwoFactorProvider> providers;
    };

    void publish(AuthState state);
    void clearPendingTwoFactor() { m_pending.reset(); }
    QCoro::Task<> executeRemoteWipe();
    static AuthStateError errorFor(std::exception_ptr error, bool twoFactorStep);

    std::optional<PendingTwoFactor> m_pending;
};

inline const AsyncNotifierProvider<AuthNotifier> authNotifierProvider;

// A sign-in flow is running: the sign-in screens disable their actions meanwhile.
inline bool isSignInRunning(ProviderContainer &container)
{
    const AsyncValue<AuthState> state = container.read(authNotifierProvider);
    if (!state.hasValue())
        return false;
    if (const auto *twoFactor = std::get_if<AuthStateTwoFactorRequired>(&state.value()))
        return twoFactor->verifying;
    return std::holds_alternative<AuthStateLoading>(state.value());
}
