#pragma once

#include "features/auth/domain/account_vault.h"

#include <QString>

class AppLocalizations;

// What a sign-out that leaves changes unsent says before it goes on: how many wait for the
// server, how many it refused, and what becomes of them.
QString unsentChangesWarning(const AppLocalizations &l, const UnsentChanges &changes);
