#pragma once

#include "foundation/state/provider_container.h"

class AppLocalizations;

#include <QWidget>

class QLabel;
class QPushButton;

// Shown after this device was wiped remotely. It says that all local data is gone only when the
// erasure succeeded in every step; otherwise it says the erasure failed and offers it again.
// "Close the app" ends the process at once with status 0.
class DeviceWipedPage : public QWidget
{
    Q_OBJECT
public:
    DeviceWipedPage(ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();

    ProviderContainer &m_container;
    ProviderSubscription m_watch;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_retry;
    QPushButton *m_quit;
    const AppLocalizations *m_l = nullptr;
};
