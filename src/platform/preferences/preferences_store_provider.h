#pragma once

#include "foundation/state/provider.h"
#include "platform/preferences/preferences_store.h"

// The preferences store for code that keeps a preference under a name of its own, outside the
// settings store's "sv_" keys (the KeePass file path). Tests override it with a store in a
// temporary directory.
inline const Provider<PreferencesStore> preferencesStoreProvider{
    [](Ref &) -> std::shared_ptr<PreferencesStore> { return std::make_shared<PreferencesStore>(); }};
