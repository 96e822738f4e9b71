#pragma once

#include "core/crypto/batch_decrypt.h"
#include "features/server_vault/data/sync_response.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QString>

#include <optional>

// The one way a server record becomes a decrypted item: value by value from the record into the
// models, with the keys of one run. Nothing here fails for a value: a name that does not decrypt
// reads "(unknown)", an attachment name the attachment's id, anything else is absent.

// What the list shows of an item: its name and first address decrypted, the rest as received.
VaultItemShell decryptShell(const CipherItemRaw &raw, BatchDecryptor &decryptor);

// The name and first address that the list's pass decrypted from this same record.
struct ListedTexts
{
    QString name;
    std::optional<QString> firstUri;
};

// The whole item. With `listed`, its name and first address are taken from there instead of
// being decrypted again.
VaultItem decryptItem(const CipherItemRaw &raw, BatchDecryptor &decryptor, const ListedTexts *listed = nullptr);
