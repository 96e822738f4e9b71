/*
 * Stacks a placeholder, an optional progress page and the detail panel, and shows one of them at a
 * time.
 */
#include "features/vault/presentation/vault_detail_pane.h"

#include "features/vault/presentation/detail/vault_detail_panel.h"

#include "core/widgets/busy_bar.h"

#include <QVBoxLayout>

VaultDetailPane::VaultDetailPane(QWidget *placeholder, VaultDetailPanel *panel, bool withProgress, QWidget *parent)
    : QStackedWidget(parent), m_placeholder(placeholder), m_panel(panel)
{
    setObjectName(QStringLiteral("detailPane"));
    // The first widget added to a QStackedWidget becomes current, so the placeholder shows until
    // another page is chosen.
    addWidget(m_placeholder);
    // Only where it can show: its margins widen the pane's least width.
    if (withProgress) {
        m_progress = new QWidget;
        m_progress->setObjectName(QStringLiteral("detailProgress"));
        auto *column = new QVBoxLayout(m_progress);
        auto *bar = new BusyBar(m_progress);
        bar->setMaximumWidth(160);
        column->addWidget(bar, 0, Qt::AlignCenter);
        addWidget(m_progress);
    }
    addWidget(m_panel);
}

void VaultDetailPane::showItem(const VaultItem &item)
{
    // Filled before it is raised, so the panel does not come up with the former item.
    m_panel->setItem(item);
    setCurrentWidget(m_panel);
}

void VaultDetailPane::showProgress()
{
    // Built without progress, m_progress stays null and the placeholder stands in.
    setCurrentWidget(m_progress ? m_progress : m_placeholder);
}

void VaultDetailPane::showPlaceholder()
{
    setCurrentWidget(m_placeholder);
}
