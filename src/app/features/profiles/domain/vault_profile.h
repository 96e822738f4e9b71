#pragma once

#include "platform/state/state.h"

#include <QString>
#include <QStringList>

#include <memory>

// A local filter over the server vault: which folders belong to it, and whether items without a
// folder and organisation items do.
struct VaultProfile
{
    QString id;
    QString name;
    qint64 iconCodePoint = 0;
    qint64 colorValue = 0;
    QStringList folderIds; // ordered, no duplicates
    bool includeNoFolder = false;
    bool includeOrgs = false;

    bool operator==(const VaultProfile &) const = default;
};

// The active profile, or none. A new object means a new choice or an edited profile.
using ActiveVaultProfile = std::shared_ptr<const VaultProfile>;

// Holds the active profile until the profile list and its choice are stored; until then there
// is no active profile unless one is set.
class ActiveVaultProfileNotifier : public Notifier<ActiveVaultProfile>
{
public:
    void setActive(ActiveVaultProfile profile) { setState(std::move(profile)); }

protected:
    ActiveVaultProfile build() override { return nullptr; }
};

inline const NotifierProvider<ActiveVaultProfileNotifier> activeVaultProfileProvider;
