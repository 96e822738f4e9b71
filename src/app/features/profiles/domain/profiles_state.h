#pragma once

#include "features/profiles/domain/vault_profile.h"

#include <optional>

// The stored profiles in creation order and the active choice.
struct ProfilesState
{
    QList<VaultProfile> profiles;
    std::optional<QString> activeId;

    // The first profile with the active id; none when no profile has it.
    std::optional<VaultProfile> activeProfile() const;
    // The stored text: {"profiles":[…]}, compact, members in their stored order.
    QString encode() const;
    // "" and an object without "profiles" (or with null) read as no profiles; anything else of
    // the wrong shape throws FormatError.
    static QList<VaultProfile> decodeProfiles(const QString &text);
};
