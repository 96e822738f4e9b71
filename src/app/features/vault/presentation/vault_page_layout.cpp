/*
 * Makes an empty, margin-free holder with its box layout already installed, ready to take a pane.
 */
#include "features/vault/presentation/vault_page_layout.h"

#include <QVBoxLayout>

QWidget *VaultPageLayout::paneSlot(QWidget *parent, int width)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    if (width > 0)
        holder->setFixedWidth(width);
    return holder;
}
