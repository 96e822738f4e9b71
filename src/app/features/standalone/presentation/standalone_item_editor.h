#pragma once

#include "features/vault/domain/vault_item.h"

class EditFolderSource;
class ProviderContainer;
class QWidget;

// Opens the item editor over the local vault page that holds `from`: the item is saved through
// the local vault notifier, and the folder field offers and creates the local vault's folders.
void openStandaloneItemEditor(QWidget *from, ProviderContainer &container, const VaultItem &item);

// The local vault's folders for the item editor.
std::shared_ptr<EditFolderSource> makeStandaloneFolderSource(ProviderContainer &container);
