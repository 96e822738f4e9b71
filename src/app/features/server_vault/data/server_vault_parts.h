#pragma once

#include <memory>

class ServerVaultDecrypting;
class ServerVaultSyncing;
class ServerVaultWriting;

// The server vault as the notifier and the store use it: its three parts, each with one job.
// The parts belong to their owner (ServerVault in the application, one fake in the tests), which
// lives as long as whatever holds these references.
struct ServerVaultParts
{
    ServerVaultSyncing &syncing;
    ServerVaultDecrypting &decrypting;
    ServerVaultWriting &writing;
};

// The parts of `owner`, shared with it: the pointer keeps the owner alive.
template<typename Owner>
std::shared_ptr<ServerVaultParts> sharedPartsOf(const std::shared_ptr<Owner> &owner)
{
    return std::shared_ptr<ServerVaultParts>(owner, &owner->parts());
}
