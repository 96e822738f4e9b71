#pragma once

#include "foundation/state/state.h"

// Whether the vault list shows its compact rows.
class CompactViewNotifier : public AsyncNotifier<bool>
{
public:
    // Flips the published value (false while loading or failed), stores it, then publishes it.
    QCoro::Task<> toggle();

protected:
    QCoro::Task<bool> build() override;
};

inline const AsyncNotifierProvider<CompactViewNotifier> compactViewProvider;
