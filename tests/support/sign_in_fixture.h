/*
 * Lets a test run sign-in code through a provider container while it keeps hold of the doubles
 * placed behind that code. A test sets a double's fields, acts through the container, then reads
 * the double's counters. The doubles share state with the rest: a scripted login writes its tokens
 * to the storage the container hands out, and the master key to the container's own crypto
 * service. That link is made at the end of the fixture's constructor, because the crypto service
 * is read from the finished container.
 */
#pragma once

// A root container for sign-in and lock tests: a real settings store over a temporary file
// and an in-memory keychain, a fake clock, a scripted sign-in repository and a vault session
// that counts what it is asked to do.

#include "core/crypto/vault_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/data/auth_exceptions.h"
#include "features/auth/data/auth_repository_provider.h"
#include "features/auth/data/vaultwarden_auth_repository.h"
#include "features/auth/domain/remote_wipe_gate.h"
#include "features/auth/domain/account_vault.h"
#include "features/webauthn/domain/web_authn_service.h"
#include "foundation/state/state.h"
#include "platform/memory/secure_bytes.h"
#include "platform/preferences/preferences_store.h"
#include "support/fake_clock.h"
#include "support/feature_wiring.h"
#include "support/in_memory_keychain.h"
#include "support/offline_services.h"
#include "support/software_passkey_authenticator.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// Decides each answer from its fields and the arguments, with no server and no key derivation. The
// failures are thrown inside coroutines, so they reach the caller when it awaits the task.
class ScriptedAuthRepository : public AuthRepository
{
public:
    QString correctPassword = QStringLiteral("correct horse");
    QString correctCode = QStringLiteral("123456");
    QList<TwoFactorProvider> twoFactorProviders; // empty: no second factor asked
    bool deviceWiped = false;
    // If the function returns without throwing, prelogin() goes on to its normal answer.
    std::function<void()> failPrelogin; // throws the failure to simulate
    int loginCalls = 0;
    int twoFactorCalls = 0;
    QString lastEmail;
    TwoFactorProvider lastProvider = TwoFactorProvider::Authenticator;
    bool lastRememberDevice = false;
    // Both pointers are borrowed and start as null. login() uses them unchecked, so a repository
    // made without the fixture needs them set first.
    VaultCryptoService *crypto = nullptr;
    SecureStorageService *storage = nullptr;

    // A fixed key of 32 equal bytes, the same after login() and rederiveMasterKey(), so a test can
    // compare it with what the crypto service holds.
    static SecureBytes masterKey() { return SecureBytes::fromByteArray(QByteArray(32, '\x5a')); }

    QCoro::Task<PreloginResponse> prelogin(QString) override
    {
        if (failPrelogin)
            failPrelogin();
        co_return PreloginResponse{PreloginResponse::kKdfPbkdf2Sha256, 600000, {}, {}};
    }
    QCoro::Task<LoginResponse> login(QString email, QString password, PreloginResponse) override
    {
        // Counted before the checks, so refused attempts count too.
        ++loginCalls;
        lastEmail = email.trimmed().toLower();
        // The key is set before the password is looked at, so it is in the crypto service even
        // when one of the throws below follows. A test can then check what the sign-in code does
        // with it after a refusal.
        crypto->setMasterKey(masterKey());
        // The order of the checks decides which failure wins: a wiped device hides a wrong
        // password, and a wrong password hides the request for a second factor.
        if (deviceWiped)
            throw DeviceWipedException();
        if (password != correctPassword)
            throw InvalidCredentialsException();
        // No tokens are stored on this path; they come from loginWithTwoFactor(). That method
        // ignores the hash and device values given here, so a test cannot rely on it to notice
        // when they are passed back wrongly.
        if (!twoFactorProviders.isEmpty())
            throw TwoFactorRequiredException(twoFactorProviders, lastEmail, QStringLiteral("hash"),
                                             QStringLiteral("device-1"));
        co_await storage->saveTokens(QStringLiteral("access"), QStringLiteral("refresh"));
        co_return LoginResponse{
            QStringLiteral("access"), QStringLiteral("refresh"), QStringLiteral("Bearer"), 3600, {}};
    }
    // Looks at the code alone to accept or refuse. It sets no master key and relies on the one
    // login() put in place before it asked for the second factor.
    QCoro::Task<LoginResponse> loginWithTwoFactor(QString code, QString, QString, QString, TwoFactorProvider provider,
                                                  bool rememberDevice, PreloginResponse) override
    {
        // The call and its choices are recorded before the code is checked, so a wrong code leaves
        // them readable as well.
        ++twoFactorCalls;
        lastProvider = provider;
        lastRememberDevice = rememberDevice;
        if (code != correctCode)
            throw InvalidCredentialsException();
        co_await storage->saveTokens(QStringLiteral("access"), QStringLiteral("refresh"));
        co_return LoginResponse{
            QStringLiteral("access"), QStringLiteral("refresh"), QStringLiteral("Bearer"), 3600, {}};
    }
    // Removes the tokens only; the master key in the crypto service is not touched here.
    QCoro::Task<> logout() override { co_await storage->deleteTokens(); }
    QCoro::Task<bool> verifyMasterPassword(QString password) override { co_return password == correctPassword; }
    QCoro::Task<bool> rederiveMasterKey(QString password) override
    {
        // Unlike login(), a wrong password leaves the crypto service as it was.
        if (password != correctPassword)
            co_return false;
        crypto->setMasterKey(masterKey());
        co_return true;
    }
};

class CountingVaultSession : public AccountVault
{
public:
    int syncs = 0;
    int resets = 0;
    UnsentChanges unsent;
    // Called as the sign-out ends the account's requests.
    std::function<void()> onAccountEnd;
    QCoro::Task<> sync() override
    {
        ++syncs;
        co_return;
    }
    // Runs the hook before the task completes, so its effects are in place when the awaiting
    // caller goes on. The check is needed because calling an empty std::function throws. This call
    // has no counter; a test that wants one counts in the hook.
    QCoro::Task<> endAccount() override
    {
        if (onAccountEnd)
            onAccountEnd();
        co_return;
    }
    void reset() override { ++resets; }
    QCoro::Task<UnsentChanges> unsentChanges() override { co_return unsent; }
};

// Never reports a wipe: a check answers false or, with `fail` set, throws. Both ways add to
// `checks`.
class ScriptedRemoteWipeGate : public RemoteWipeGate
{
public:
    int checks = 0;
    bool fail = false;
    QCoro::Task<bool> checkAndExecute() override
    {
        ++checks;
        if (fail)
            throw std::runtime_error("server unreachable");
        co_return false;
    }
};

class ScriptedWebAuthnService : public WebAuthnService
{
public:
    // A function rather than a stored value, so a test can replace it with one that throws; the
    // exception then comes out of the awaited task.
    std::function<PasskeyTokens()> outcome = [] {
        return PasskeyTokens{QStringLiteral("pk-access"), QStringLiteral("pk-refresh")};
    };
    bool isPlatformSupported() const override { return true; }
    QCoro::Task<PasskeyTokens> loginWithPasskey(std::optional<QString>) override { co_return outcome(); }
};

struct SignInFixture
{
    // Declared first because the path of `prefs` below is built from it. Members are destroyed in
    // reverse order, so the directory is removed after the store that keeps its file there.
    QTemporaryDir dir;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<PreferencesStore> prefs = std::make_shared<PreferencesStore>(
        dir.filePath(QStringLiteral("prefs.ini")));
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>(prefs, keychain);
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ScriptedAuthRepository> repository = std::make_shared<ScriptedAuthRepository>();
    std::shared_ptr<CountingVaultSession> session = std::make_shared<CountingVaultSession>();
    std::shared_ptr<ScriptedRemoteWipeGate> wipeGate = std::make_shared<ScriptedRemoteWipeGate>();
    std::shared_ptr<ScriptedWebAuthnService> webAuthn = std::make_shared<ScriptedWebAuthnService>();
    // Behind the real passkey service when no scripted one replaces it: unavailable unless a
    // test says otherwise, so no test reaches for a security key.
    std::shared_ptr<SoftwarePasskeyAuthenticator> authenticator = [] {
        auto software = std::make_shared<SoftwarePasskeyAuthenticator>();
        software->available = false;
        return software;
    }();
    // Declared after the doubles and services, so it is destroyed before the fixture lets go of
    // them.
    std::unique_ptr<ProviderContainer> container;

    enum Repository { Scripted, Real };

    explicit SignInFixture(bool passkeys = false, Repository kind = Scripted, std::vector<Override> more = {})
    {
        // Set before the container is built, so that a service reading the variable finds the
        // fixture's directory. The variable belongs to the whole process: a second fixture in the
        // same test replaces the value.
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        pointOutsideServicesAtClosedPort(*prefs);
        std::vector<Override> overrides{
            secureStorageProvider.overrideWithValue(storage),
            clockProvider.overrideWithValue(clock),
            accountVaultProvider.overrideWithValue(session),
            remoteWipeGateProvider.overrideWithValue(wipeGate),
            passkeyAuthenticatorProvider.overrideWithValue(authenticator),
        };
        overrides.insert(overrides.end(), more.begin(), more.end());
        // With `Real` no override is added here, and the fields of `repository` do not steer the
        // sign-in.
        if (kind == Scripted)
            overrides.push_back(authRepositoryProvider.overrideWithValue(repository));
        if (passkeys)
            overrides.push_back(webAuthnServiceProvider.overrideWithValue(webAuthn));
        container = std::make_unique<ProviderContainer>(withFeatureWiring(overrides));
        // The repository gets the container's own crypto service, so the key set by a scripted
        // login is the one the code under test sees. The repository must not be called once the
        // container is gone.
        repository->crypto = &crypto();
        repository->storage = storage.get();
    }

    VaultCryptoService &crypto() { return container->read(vaultCryptoServiceProvider); }
};
