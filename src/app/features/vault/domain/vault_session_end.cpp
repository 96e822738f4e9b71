#include "features/vault/domain/vault_session_end.h"

#include <utility>

void onVaultSessionEnd(Ref &ref, std::function<void()> ended)
{
    ref.read(vaultSessionEndsProvider).watch(ref, std::move(ended));
}
