#pragma once

#include "features/vault/domain/cipher_type.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QList>

#include <array>

// How many items of a shell list are active, per type, and how many are in the trash: counted in
// one pass per shell list, so that a screen redrawn many times over the same list counts once.
struct VaultShellCounts
{
    std::array<int, 5> activeByType{};
    int trashed = 0;

    int active(CipherType type) const { return activeByType[size_t(type)]; }

    static VaultShellCounts of(const QList<VaultItemShell> &shells)
    {
        VaultShellCounts counts;
        for (const VaultItemShell &s : shells) {
            if (s.deletedDate)
                ++counts.trashed;
            else
                ++counts.activeByType[size_t(s.type)];
        }
        return counts;
    }
};
