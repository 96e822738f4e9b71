#pragma once

#include "foundation/state/not_wired.h"

#include <functional>

// Calls `ended` each time the signed-in account's session ends (a lock or sign-out), for as long
// as the build of `ref` lasts. The vault above sign-in knows when: the application supplies its
// watch here, so that the account's passkeys go with its session.
using AccountSessionEndWatch = std::function<void(Ref &ref, std::function<void()> ended)>;

inline const Provider<AccountSessionEndWatch> passkeySessionEndProvider{
    notWired<AccountSessionEndWatch>("passkeySessionEndProvider")};
