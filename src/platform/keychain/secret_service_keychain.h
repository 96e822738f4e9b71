#pragma once

#include "platform/keychain/keychain_backend.h"

#include "foundation/state/provider.h"

// The keychain over the freedesktop Secret Service (gnome-keyring, KWallet's bridge, ...)
// through QtKeychain. There is deliberately no plaintext fallback.
class SecretServiceKeychain : public KeychainBackend
{
public:
    explicit SecretServiceKeychain(const QString &service = QStringLiteral("Olvarin"));

    // Whether a Secret Service answers on the session bus (running or activatable).
    static bool isServiceAvailable();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<KeychainWait> whyWaiting() override;

private:
    QString m_service;
};

// The keychain for code that keeps entries under names of its own (cloud sign-ins, import
// sources). Tests override it with an InMemoryKeychain.
inline const Provider<KeychainBackend> keychainProvider{
    [](Ref &) -> std::shared_ptr<KeychainBackend> { return std::make_shared<SecretServiceKeychain>(); }};
