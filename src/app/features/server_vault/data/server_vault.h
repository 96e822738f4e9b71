#pragma once

#include "core/config/server_config.h"
#include "features/server_vault/data/outbox_delivery.h"
#include "features/server_vault/data/server_vault_parts.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class Clock;
class SecureStorageService;
class VaultCacheService;
class VaultCryptoService;
class WorkerRunner;

// The server mode's vault, in three parts with one job each: the server sync fetches and keeps the
// encrypted vault and the offline write queue, the decryptor turns it into names and items and
// caches them, the item writer sends changes; the three reach the server through one API client
// and one outbox delivery, which this owner builds and keeps. Lives for the process; a lock or
// sign-out empties the caches (clearDecrypted). UI thread only.
class ServerVault
{
public:
    // `config` gives the server configuration of the moment, none while it loads or failed.
    // `answerWorkers` reads each sync answer and decrypts its names; `workers` runs the chunks
    // of the background decryption and everything else.
    // `clock` dates the writer's records made before an answer.
    ServerVault(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                VaultCryptoService &crypto, VaultCacheService &cache, WorkerRunner &workers,
                WorkerRunner &answerWorkers, Clock &clock);
    // The parts hold each other and the API client by reference: a copy would hand out another's.
    Q_DISABLE_COPY_MOVE(ServerVault)

    // The three parts as the notifier and the store hold them.
    ServerVaultParts &parts() { return m_parts; }

    // The parts themselves, for tests and measurements that reach past the interfaces.
    ServerVaultSync &serverSync() { return m_sync; }
    VaultDecryptor &decryptor() { return m_decryptor; }
    VaultItemWriter &writer() { return m_writer; }

private:
    VaultApiClient m_api;
    // The one way the account's changes go to the server, for the writer and the sync alike.
    OutboxDelivery m_delivery;
    VaultDecryptor m_decryptor;
    ServerVaultSync m_sync;
    VaultItemWriter m_writer;
    ServerVaultParts m_parts{m_sync, m_decryptor, m_writer};
};
