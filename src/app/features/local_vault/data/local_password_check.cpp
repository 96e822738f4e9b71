/*
 * Checks a typed password against the vault's stored salt, verifier and derivation cost through
 * the static LocalCrypto::verifyPassword(), so the keys held for an unlocked vault take no part.
 */
#include "features/local_vault/data/local_password_check.h"

#include "core/storage/secure_storage_service.h"
#include "features/local_vault/data/local_credentials.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"

#include <QPointer>

namespace {

// The local vault's salt and verifier, read anew for every check.
class LocalPasswordCheck : public LocalVaultPasswordCheck
{
public:
    explicit LocalPasswordCheck(ProviderContainer &container) : m_container(&container) {}

    QCoro::Task<bool> verify(QString password) override
    {
        if (!m_container)
            co_return false;
        auto &storage = m_container->read(secureStorageProvider);
        auto &db = m_container->read(localVaultDbProvider);
        auto reading = readLocalCredentials(storage, db);
        const LocalCredentials stored = co_await reading;
        // Guards the dereferences below; incomplete credentials count as a failed check, not as an
        // error.
        if (!stored.isComplete())
            co_return false;
        auto check = LocalCrypto::verifyPassword(*stored.verifier, password, *stored.salt, stored.kdf);
        co_return co_await check;
    }

private:
    // Becomes null when the container is destroyed, so a check started after that answers false
    // instead of using a dangling pointer.
    QPointer<ProviderContainer> m_container;
};

} // namespace

std::shared_ptr<LocalVaultPasswordCheck> makeLocalPasswordCheck(Ref &ref)
{
    return std::make_shared<LocalPasswordCheck>(ref.container());
}
