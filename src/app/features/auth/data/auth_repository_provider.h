#pragma once

#include "features/auth/data/auth_repository.h"
#include "foundation/state/state.h"

// The repository over the configured server and the settings store.
std::shared_ptr<AuthRepository> makeAuthRepository(Ref &ref);

inline const Provider<AuthRepository> authRepositoryProvider{makeAuthRepository};
