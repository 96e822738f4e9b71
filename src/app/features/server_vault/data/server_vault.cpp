/*
 * Wires the API client, delivery and decryptor into the sync and the writer by reference. Members
 * are built in the header's declaration order, which must keep each part after those it takes.
 */
#include "features/server_vault/data/server_vault.h"

ServerVault::ServerVault(std::function<std::optional<ServerConfig>()> config, SecureStorageService &storage,
                         VaultCryptoService &crypto, VaultCacheService &cache, WorkerRunner &workers,
                         WorkerRunner &answerWorkers, Clock &clock)
    : m_api(std::move(config), storage, cache), m_delivery(m_api, cache), m_decryptor(crypto, workers, answerWorkers),
      m_sync(m_api, storage, crypto, cache, answerWorkers, m_decryptor, m_delivery),
      m_writer(m_api, crypto, cache, workers, m_decryptor, m_delivery, clock)
{
}
