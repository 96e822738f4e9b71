/*
 * Opens the item edit page over the vault page found by climbing from the calling widget.
 */
#include "features/local_vault/presentation/local_item_editor.h"

#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/vault/presentation/edit/vault_edit_page.h"

namespace {

QWidget *pageOf(QWidget *from)
{
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (qobject_cast<VaultPage *>(w))
            return w;
    }
    // `from` must not be null: with no page above it, its window is used.
    return from->window();
}

} // namespace

void openLocalItemEditor(QWidget *from, ProviderContainer &container, const VaultItem &item)
{
    VaultEditPage::open(pageOf(from), container, item);
}
