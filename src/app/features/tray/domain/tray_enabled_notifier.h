#pragma once

#include "foundation/state/state.h"

// The tray setting: on unless "false" is stored. Switching it starts or removes the tray.
class TrayEnabledNotifier : public AsyncNotifier<bool>
{
public:
    QCoro::Task<> setEnabled(bool enabled);

protected:
    QCoro::Task<bool> build() override;
};

inline const AsyncNotifierProvider<TrayEnabledNotifier> trayEnabledProvider;
