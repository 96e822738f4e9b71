#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class FaviconImages;
class QAbstractItemView;

// Ties a long list to the shared icons: the icon requests of rows that scrolled out of view
// are dropped before their turn, and when icons arrive only the rows in view that show them are
// drawn again, once per event-loop turn however many arrive together.
class ListFaviconFeed : public QObject
{
    Q_OBJECT
public:
    // `siteOfRow` gives the site whose icon a row shows, if any.
    ListFaviconFeed(QAbstractItemView *view, FaviconImages &images,
                    std::function<std::optional<QString>(int row)> siteOfRow);

    // Tells the icons which sites the rows in view show.
    void keepVisible();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
    FaviconImages &m_images;
    std::function<std::optional<QString>(int)> m_siteOfRow;
    void repaintArrived();

    QSet<QString> m_arrived; // sites whose icon came since the last repaint
};
