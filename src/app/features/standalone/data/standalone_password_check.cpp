/*
 * Checks a typed password against the local vault's stored verifier without opening the vault.
 * Each call to verify reads the credentials through the secure storage and the vault database,
 * then compares by way of StandaloneCrypto.
 */
#include "features/standalone/data/standalone_password_check.h"

#include "core/storage/secure_storage_service.h"
#include "features/standalone/data/standalone_credentials.h"
#include "features/standalone/data/standalone_crypto.h"
#include "features/standalone/data/standalone_vault_db.h"

#include <QPointer>

namespace {

// The local vault's salt and verifier, read anew for every check.
class StandalonePasswordCheck : public LocalVaultPasswordCheck
{
public:
    explicit StandalonePasswordCheck(ProviderContainer &container) : m_container(&container) {}

    QCoro::Task<bool> verify(QString password) override
    {
        // The answer is false here and for incomplete credentials too, so a caller cannot tell
        // either case from a wrong password.
        if (!m_container)
            co_return false;
        auto &storage = m_container->read(secureStorageProvider);
        auto &db = m_container->read(standaloneVaultDbProvider);
        auto reading = readStandaloneCredentials(storage, db);
        // This local lives in the coroutine's frame, so the salt and verifier stay alive until the
        // awaited check has finished.
        const StandaloneCredentials stored = co_await reading;
        if (!stored.isComplete())
            co_return false;
        auto check = StandaloneCrypto::verifyPassword(*stored.verifier, password, *stored.salt, stored.kdf);
        co_return co_await check;
    }

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace

std::shared_ptr<LocalVaultPasswordCheck> makeStandalonePasswordCheck(Ref &ref)
{
    return std::make_shared<StandalonePasswordCheck>(ref.container());
}
