/*
 * Runs password, two-factor and passkey sign-in, sign-out and the remote wipe as coroutines that
 * report through one published state. A password sign-in asks the repository for the prelogin
 * answer, then signs in with it; from there it ends authenticated, failed, wiped or waiting for a
 * second factor. In the last case m_pending carries the first step's data over to
 * submitTwoFactor(), until that succeeds or the step is cancelled. Exceptions are turned into
 * state codes by errorFor(), and the screens choose their texts from those codes. Password and
 * two-factor sign-in open the session lock before they publish the authenticated state.
 */
#include "features/auth/domain/auth_notifier.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/crypto/kdf_bounds.h"
#include "core/error_reporter.h"
#include "core/network/http_exception.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/data/auth_exceptions.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/domain/auth_logging.h"
#include "features/auth/domain/remote_wipe_gate.h"
#include "features/auth/domain/session_lock.h"
#include "features/auth/domain/account_vault.h"
#include "features/webauthn/domain/web_authn_service.h"

namespace {

// Drops whatever the deleter's task yields, so that logout() has a plain task to launch without
// waiting for it.
QCoro::Task<> cleanTempFiles()
{
    co_await SecureFileDeleter::cleanTempDir();
}

// Gives one diagnostic line with status, failure kind and whole body. When the request got no
// response, status and body both read "null". Since the body is included, the text must stay out
// of the log.
QString httpDetail(const HttpException &e)
{
    const auto &response = e.response();
    return QStringLiteral("HTTP ") + (response ? QString::number(response->status) : QStringLiteral("null"))
           + QStringLiteral(" | type: ") + HttpException::kindName(e.kind()) + QStringLiteral(" | body: ")
           + (response ? QString::fromUtf8(response->body) : QStringLiteral("null"));
}

// What the log keeps of a failed sign-in: the code, and for a request the way it failed, where
// it went and how long it waited; never a form field or an answer body.
void logSignInFailure(const AuthStateError &error, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpException &e) {
        qCWarning(lcAuth).noquote() << "sign-in failed:" << error.code << "|" << HttpException::kindName(e.kind())
                                    << QString::fromLatin1(e.request().method) << e.request().path << "status"
                                    << e.status() << "after" << e.waitedMs() << "ms";
        // Leaving here keeps the general line below from running: for a request failure its detail
        // is the httpDetail() text, answer body included.
        return;
    } catch (...) {
    }
    qCWarning(lcAuth).noquote() << "sign-in failed:" << error.code
                                << (error.isCredentialsError ? QString() : error.detail);
}

} // namespace

// The starting state depends only on whether an access token is stored; the server is not asked
// whether it still holds. Trouble with the old password entry is reported and start-up goes on,
// while a failure to read the token leaves through the returned task.
QCoro::Task<AuthState> AuthNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    // An earlier version kept the master password for a biometric unlock this platform lacks:
    // only the remember choice it stood for stays.
    try {
        if (co_await storage.getSavedPassword()) {
            // The choice is saved before the password is deleted. If the first write fails, the
            // password is still there and the next start tries the move again.
            co_await storage.saveRememberPassword(true);
            co_await storage.deleteSavedPassword();
        }
    } catch (...) {
        ErrorReporter::instance().report(std::current_exception(), QStringLiteral("removing the stored password"));
    }
    const std::optional<QString> token = co_await storage.getAccessToken();
    if (token)
        co_return AuthStateAuthenticated{};
    co_return AuthStateIdle{};
}

// Failures are published as data too, so listeners find an AuthStateError in the value and not in
// the async error channel.
void AuthNotifier::publish(AuthState state)
{
    setState(AsyncValue<AuthState>::data(std::move(state)));
}

// Rethrows the stored exception to sort it by type. The second step differs in two cases: refused
// credentials mean a wrong code, and a missing endpoint is only "generic".
AuthStateError AuthNotifier::errorFor(std::exception_ptr error, bool twoFactorStep)
{
    try {
        std::rethrow_exception(error);
    } catch (const InvalidCredentialsException &) {
        return {twoFactorStep ? QStringLiteral("invalid_2fa_code") : QStringLiteral("invalid_credentials"), QString(),
                true};
    } catch (const NoServerConfiguredException &e) {
        return {QStringLiteral("no_server"), e.displayText(), false};
    } catch (const ServerEndpointNotFoundException &e) {
        if (!twoFactorStep)
            return {QStringLiteral("endpoint_not_found"), QStringLiteral("URL: ") + e.url(), false};
        return {QStringLiteral("generic"), e.displayText(), false};
    } catch (const KdfOutOfRangeException &) {
        return {QStringLiteral("kdf_out_of_range"), QString(), false};
    } catch (const HttpException &e) {
        // The wait is rounded to the nearest second and is at least one: 29600 ms gives 30100 /
        // 1000 = 30, while 400 ms gives 0 and is raised to 1. The login page reads the number back
        // from the detail, so it must stay a bare integer.
        if (e.kind() == HttpException::Kind::ReceiveTimeout)
            return {AuthStateError::kTimedOutCode, QString::number(std::max<qint64>(1, (e.waitedMs() + 500) / 1000)),
                    false};
        if (e.kind() == HttpException::Kind::BadCertificate)
            return {QStringLiteral("bad_certificate"), httpDetail(e), false};
        return {QStringLiteral("generic"), httpDetail(e), false};
    } catch (...) {
        return {QStringLiteral("generic"), displayTextOf(std::current_exception()), false};
    }
}

QCoro::Task<> AuthNotifier::login(QString email, QString masterPassword, bool rememberPassword)
{
    publish(AuthStateLoading{});
    // Declared outside the try block because the two-factor branch below hands the answer on to
    // the second step.
    std::optional<PreloginResponse> prelogin;
    std::exception_ptr failure;
    try {
        AuthRepository &repository = ref().read(authRepositoryProvider);
        SecureStorageService &storage = ref().read(secureStorageProvider);
        prelogin = co_await repository.prelogin(email);
        // The two writes below run only once the repository has accepted the sign-in; an exception
        // here, a request for a second factor included, skips them.
        co_await repository.login(email, masterPassword, *prelogin);
        // The password itself is never stored; see build().
        co_await storage.saveRememberPassword(rememberPassword);
        co_await storage.deleteSavedPassword();
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TwoFactorRequiredException &e) {
            // Everything the second step sends besides the code and the user's choices is kept
            // here, so the password need not be typed or held again. The provider list must not be
            // empty, because constFirst() on the next line has no fallback.
            m_pending = PendingTwoFactor{e.email(), e.passwordHash(), e.deviceIdentifier(),
                                         prelogin.value_or(PreloginResponse{}), e.providers()};
            publish(AuthStateTwoFactorRequired{e.providers(), e.providers().constFirst()});
            co_return;
        } catch (const DeviceWipedException &) {
            // Handled below: a coroutine cannot wait inside a handler.
        } catch (...) {
            const AuthStateError error = errorFor(failure, false);
            logSignInFailure(error, failure);
            publish(error);
            co_return;
        }
        // Reached only for a wiped device, as the other handlers have already returned.
        co_await executeRemoteWipe();
        co_return;
    }

    // The lock opens before the state changes, so a listener reacting to the authenticated state
    // does not run ahead of the unlock call.
    ref().read(sessionLockProvider).unlockAfterLogin();
    publish(AuthStateAuthenticated{});
}

QCoro::Task<> AuthNotifier::submitTwoFactor(QString code, TwoFactorProvider provider, bool rememberDevice)
{
    // Without a complete first step there is nothing to send, so the call ends in an error before
    // any request is made.
    if (!m_pending || m_pending->email.isEmpty() || m_pending->passwordHash.isEmpty()
        || m_pending->deviceIdentifier.isEmpty()) {
        publish(AuthStateError{QStringLiteral("generic"), QString(), false});
        co_return;
    }
    // A copy, because cancelTwoFactor() can empty m_pending while the request below is suspended,
    // and a reference would then dangle.
    const PendingTwoFactor pending = *m_pending;
    // The verifying flag makes isSignInRunning() true for as long as the code is with the server.
    publish(AuthStateTwoFactorRequired{pending.providers, provider, true, QString()});
    try {
        co_await ref()
            .read(authRepositoryProvider)
            .loginWithTwoFactor(code, pending.deviceIdentifier, pending.email, pending.passwordHash, provider,
                                rememberDevice, pending.prelogin);
    } catch (...) {
        const AuthStateError error = errorFor(std::current_exception(), true);
        logSignInFailure(error, std::current_exception());
        // The step stays pending: the user corrects the code where it was typed.
        publish(AuthStateTwoFactorRequired{pending.providers, provider, false, error.code});
        co_return;
    }
    // The password hash is dropped only after success; a refused code needs it for the next try.
    clearPendingTwoFactor();
    ref().read(sessionLockProvider).unlockAfterLogin();
    publish(AuthStateAuthenticated{});
}

void AuthNotifier::cancelTwoFactor()
{
    // The first step installed the master key; without a second factor it must not stay.
    ref().read(vaultCryptoServiceProvider).clearKeys();
    clearPendingTwoFactor();
    publish(AuthStateIdle{});
}

// The passkey service stores nothing itself, so the tokens are saved here, and a failed save ends
// as "passkey_failed" like other unexpected errors. The handlers can publish and return directly
// because none of them has to wait for anything.
QCoro::Task<> AuthNotifier::loginWithPasskey(std::optional<QString> email)
{
    publish(AuthStateLoading{});
    try {
        const PasskeyTokens tokens = co_await ref().read(webAuthnServiceProvider).loginWithPasskey(email);
        SecureStorageService &storage = ref().read(secureStorageProvider);
        co_await storage.saveTokens(tokens.accessToken, tokens.refreshToken);
        if (email && !email->trimmed().isEmpty())
            co_await storage.saveUserEmail(email->trimmed().toLower());
    } catch (const PasskeyCancelledException &) {
        publish(AuthStateIdle{});
        co_return;
    } catch (const PasskeyNotSupportedException &) {
        publish(AuthStateError{QStringLiteral("passkey_unsupported"), QString(), false});
        co_return;
    } catch (const PasskeyPinBlockedException &) {
        publish(AuthStateError{QStringLiteral("passkey_pin_blocked"), QString(), false});
        co_return;
    } catch (const PasskeyServerException &e) {
        publish(AuthStateError{QStringLiteral("passkey_failed"), e.message(), false});
        co_return;
    } catch (...) {
        publish(AuthStateError{QStringLiteral("passkey_failed"), displayTextOf(std::current_exception()), false});
        co_return;
    }
    // No key was derived: the lock stays, and the lock screen asks for the master password.
    publish(AuthStateAuthenticated{});
}

QCoro::Task<> AuthNotifier::logout()
{
    // The keys go first, before the coroutine can suspend, so they are not held while the steps
    // below wait.
    ref().read(vaultCryptoServiceProvider).clearKeys();
    launchReported(cleanTempFiles(), QStringLiteral("temporary files clean-up"));
    std::exception_ptr failure;
    try {
        // The vault's requests end with the account, before its tokens go.
        co_await ref().read(accountVaultProvider).endAccount();
    } catch (const std::exception &e) {
        // The tokens go all the same.
        qCWarning(lcAuth).noquote() << "the vault's requests were not ended at sign-out:" << displayTextOf(e);
    }
    try {
        co_await ref().read(authRepositoryProvider).logout();
    } catch (...) {
        // Held back until the end, so that a failed repository sign-out cannot skip clearing the
        // pending step, publishing idle and locking.
        failure = std::current_exception();
    }
    clearPendingTwoFactor();
    publish(AuthStateIdle{});
    ref().read(sessionLockProvider).lock();
    // The session ends in memory regardless; a token left in the store must not go unnoticed.
    if (failure)
        ErrorReporter::instance().report(failure, QStringLiteral("sign-out"));
}

// Called when the sign-in was answered with a wiped device. The check's result is not read and its
// failure is only logged, so each outcome ends in the wiped state.
QCoro::Task<> AuthNotifier::executeRemoteWipe()
{
    publish(AuthStateLoading{});
    try {
        co_await ref().read(remoteWipeGateProvider).checkAndExecute();
    } catch (...) {
        qCWarning(lcAuth).noquote() << "remote wipe check failed:" << displayTextOf(std::current_exception());
    }
    clearPendingTwoFactor();
    publish(AuthStateDeviceWiped{});
}
