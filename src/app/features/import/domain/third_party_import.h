#pragma once

#include "features/vault/domain/vault_item.h"

#include <QDateTime>
#include <QList>

#include <qcoro/qcorotask.h>

class VaultStore;

// The new item saved for an item of another password manager: its kind, name, folder,
// favourite and re-prompt flags, notes and login, card and identity details; no id, collections,
// attachments, custom fields, tags, organisation, SSH key or deleted date; `now` as revision date.
VaultItem thirdPartyItemToSave(const VaultItem &source, const QDateTime &now);

// Saves every item as a new item of the active vault, one at a time, each save awaited before
// the next; there is no de-duplication. Gives the number saved. Fails with StateError "Vault not
// unlocked" when the vault is not loaded before a save, so that a lock in the middle stops the
// import instead of counting saves that did not happen; items saved before a failure stay saved.
QCoro::Task<int> importThirdPartyItems(VaultStore &vault, QList<VaultItem> items, QDateTime now);
