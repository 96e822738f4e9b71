#pragma once

#include "features/lan_discovery/domain/lan_discovery_state.h"
#include "foundation/state/provider_container.h"

#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The card that scans the LAN for Olvarin servers and hands the chosen server's URL to its owner.
class LanDiscoveryTile : public QFrame
{
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString &url)>;

    // parent must sit below a LocalizationScope.
    LanDiscoveryTile(ProviderContainer &container, OnSelected onSelected, QWidget *parent);
    ~LanDiscoveryTile() override;

private:
    void render(const LanDiscoveryState &state);
    void renderTexts();
    void onButton();

    ProviderContainer &m_container;
    OnSelected m_onSelected;
    ProviderSubscription m_subscription;
    bool m_busy = false;

    QLabel *m_title;
    QLabel *m_subtitle;
    QProgressBar *m_spinner;
    QWidget *m_errorRow;
    QLabel *m_errorText;
    QWidget *m_emptyState;
    QLabel *m_emptyIcon;
    QLabel *m_emptyText;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_button;
    LanDiscoveryState m_state;
};
