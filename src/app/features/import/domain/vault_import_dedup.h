#pragma once

#include "features/vault/domain/vault_item.h"

#include <QString>

// The key under which an imported item counts as already present: its type, its name and the
// one value that tells such items apart (a login's username and first URI, a card's number, an
// identity's e-mail, an SSH key's fingerprint). Keys compare exactly: nothing is trimmed or
// case-folded.
QString vaultImportDedupKey(const VaultItem &item);
