/*
 * Builds the repository from the container behind the ref and the secure storage read through it.
 */
#include "features/auth/data/auth_repository_provider.h"

#include "core/storage/secure_storage_service.h"
#include "features/auth/data/vaultwarden_auth_repository.h"

std::shared_ptr<AuthRepository> makeAuthRepository(Ref &ref)
{
    return std::make_shared<VaultwardenAuthRepository>(&ref.container(), ref.read(secureStorageProvider));
}
