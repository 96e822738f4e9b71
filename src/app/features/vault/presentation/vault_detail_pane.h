#pragma once

#include <QStackedWidget>

class VaultDetailPanel;
struct VaultItem;

// One item's detail in its panel; a placeholder while no item is chosen and, for a vault that
// decrypts an item when it is chosen, a progress until it is done.
class VaultDetailPane : public QStackedWidget
{
    Q_OBJECT
public:
    VaultDetailPane(QWidget *placeholder, VaultDetailPanel *panel, bool withProgress, QWidget *parent = nullptr);

    VaultDetailPanel *panel() const { return m_panel; }
    void showItem(const VaultItem &item);
    void showProgress();
    void showPlaceholder();

private:
    QWidget *m_placeholder;
    QWidget *m_progress = nullptr;
    VaultDetailPanel *m_panel;
};
