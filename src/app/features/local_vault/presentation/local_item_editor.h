#pragma once

#include "features/vault/domain/vault_item.h"

class ProviderContainer;
class QWidget;

// Opens the item editor over the local vault page that holds `from`; in local mode the editor
// saves into the local vault and offers its folders.
void openLocalItemEditor(QWidget *from, ProviderContainer &container, const VaultItem &item);
