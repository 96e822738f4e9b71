#pragma once

#include "features/import/domain/third_party_vault_provider.h"

#include <chrono>

class Clock;
class KeychainBackend;
class ProgramRunner;
class ThirdPartyPrompts;

inline const QString kOpSessionTokenKey = QStringLiteral("op_session_token");
inline const QString kOpAccountUrlKey = QStringLiteral("op_account_url");

// The 1Password source: signs in and lists items through the command-line tool `op`, which the
// user installs; the token it prints is kept in the system keychain. Every call of the tool is
// bounded in time (the tool may wait for a password prompt that never comes) and killed after.
class OnePasswordProvider : public ThirdPartyVaultProvider
{
public:
    static constexpr std::chrono::seconds kSignInLimit{60};
    static constexpr std::chrono::seconds kListLimit{120};

    // Services of the root container, which outlives the source.
    struct Dependencies
    {
        KeychainBackend *keychain = nullptr;
        ProgramRunner *runner = nullptr;
        ThirdPartyPrompts *prompts = nullptr;
        const Clock *clock = nullptr;
        std::chrono::milliseconds signInLimit = kSignInLimit;
        std::chrono::milliseconds listLimit = kListLimit;
    };
    explicit OnePasswordProvider(Dependencies dependencies) : m_d(dependencies) {}

    ThirdPartyProviderType type() const override { return ThirdPartyProviderType::OnePassword; }
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<> connect(QPointer<QObject> context) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<QList<VaultItem>> loadItems() override;

private:
    QCoro::Task<QString> sessionToken();

    Dependencies m_d;
};
