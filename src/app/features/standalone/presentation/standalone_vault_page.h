#pragma once

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

// The working screen of the open local vault. It holds no vault data: it shows the state of
// the local vault notifier and calls its operations. From 800 px on it lays sidebar, list and
// detail side by side; narrower windows get an app bar with the sidebar as a drawer.
class StandaloneVaultPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideMinWidth = 800;

    explicit StandaloneVaultPage(ProviderContainer &container, QWidget *parent = nullptr);

    bool isWide() const { return m_wide; }

Q_SIGNALS:
    // The settings button; whoever shows the page opens the settings screen.
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _chooseLayout(int width);

    ProviderContainer &m_container;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_layout;
    bool m_wide = false;
    bool m_built = false;
};

// How a hidden value is shown: one dot per UTF-16 unit, at least 6 and at most 20.
QString standaloneMaskedValue(const QString &value);
