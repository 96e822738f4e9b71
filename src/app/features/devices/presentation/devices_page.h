#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/provider_container.h"

#include <qcoro/qcorotask.h>

class AppLocalizations;
class PageStateFrame;
class QToolButton;
class QVBoxLayout;
struct DeviceInfo;

// "Devices": the account's devices with their last sighting, and the actions on them (sign out,
// order a remote wipe, cancel a pending one). Opened over another page (the settings page)
// without arguments; the list lives on in the devices holder, so a reopened page shows the last
// one at once and refreshes it after its first frame.
class DevicesPage : public AppBarPage
{
    Q_OBJECT
public:
    DevicesPage(QWidget *host, ProviderContainer &container);

    static DevicesPage *open(QWidget *host, ProviderContainer &container);

    // True while the page shows a card for the device of that id.
    bool showsDevice(const QString &id) const;

private:
    void render();
    QWidget *deviceCard(const DeviceInfo &device, const AppLocalizations &l);
    void refresh();
    void cancelWipe(const QString &id);
    QCoro::Task<> confirmAndRevoke(DeviceInfo device);
    QCoro::Task<> confirmAndWipe(DeviceInfo device);

    ProviderContainer &m_container;
    QToolButton *m_refresh;
    PageStateFrame *m_frame;
    // The introduction and a failure, above the cards or the empty text.
    QVBoxLayout *m_top;
    QVBoxLayout *m_column;
    const AppLocalizations *m_l = nullptr;
    // Until the first refresh starts, the list shown would be an old one or none: the spinner shows.
    bool m_refreshStarted = false;
    ProviderSubscription m_watch;
};
