#pragma once

#include "core/errors.h"
#include "features/auth/data/i_auth_repository.h"
#include "platform/state/provider.h"

// The sign-in repository as the state holders reach it. Replaced by the repository's own
// provider once it is built; until then a container must override it.
inline const Provider<IAuthRepository> authRepositoryProvider{[](Ref &) -> std::shared_ptr<IAuthRepository> {
    throw StateError(QStringLiteral("Sign-in repository not available"));
}};
