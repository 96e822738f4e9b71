#pragma once

#include "core/widgets/app_bar_page.h"

#include <QSet>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The frame of a full-screen page of service tiles (cloud storage, other password managers): an
// app bar, a subtitle, and a body that shows a spinner while the services' states load, the
// failure that stopped them, or the tiles.
class ServiceTilesPage : public AppBarPage
{
    Q_OBJECT
public:
    struct Layout
    {
        int maxWidth = 460;
        // Above the whole body, or only above the tiles (hidden while loading or failed).
        bool subtitleOverTilesOnly = false;
        Qt::Alignment errorAlignment = {};
    };

protected:
    ServiceTilesPage(QWidget *host, Layout layout);

    // The set of services at work, with the service added or removed.
    template<typename Service>
    static QSet<Service> withBusy(QSet<Service> busy, Service service, bool isBusy)
    {
        if (isBusy)
            busy.insert(service);
        else
            busy.remove(service);
        return busy;
    }

    // Appends a tile, next in the tab order.
    void addTile(QWidget *tile);
    // Where tiles are created.
    QWidget *tilesParent() const { return m_tiles; }

    void setTexts(const QString &title, const QString &backName, const QString &subtitle);
    void showLoading();
    void showError(const QString &text);
    void showTiles();

    // False once the user has left the page; a late answer then shows nothing on it.
    bool isShown() const { return !m_dismissed; }
    // A snack bar on this page, while it is shown.
    void showMessage(const QString &text, bool error = false);
    // Asks a yes or no; only a yes given while the page is still shown counts.
    QCoro::Task<bool> confirm(QString dialogName, QString title, QString body, QString yes, bool destructive);

private:
    bool m_dismissed = false;
    QLabel *m_subtitle = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_tiles = nullptr;
    QVBoxLayout *m_tileColumn = nullptr;
    QWidget *m_lastInTabOrder = nullptr;
};
