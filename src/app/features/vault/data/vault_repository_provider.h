#pragma once

#include "core/errors.h"
#include "features/vault/data/i_vault_repository.h"
#include "platform/state/state.h"

// The server-mode vault repository; start-up puts the configured instance in the root container.
inline const Provider<IVaultRepository> vaultRepositoryProvider{
    [](Ref &) -> std::shared_ptr<IVaultRepository> {
        throw StateError(QStringLiteral("Vault repository not configured"));
    }};
