/*
 * Keeps the shared icon loader in step with the rows in view. Scrolling, resizing and model
 * changes collect the sites of the visible rows for `keepOnly`, and hiding the viewport passes an
 * empty set. In the other direction, arriving sites gather in `m_arrived` until a zero timer
 * repaints the matching rows. Both paths walk down from the row at the top-left corner and stop
 * below the viewport.
 */
#include "features/favicon/presentation/list_favicon_feed.h"

#include "features/favicon/presentation/favicon_images.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <utility>

ListFaviconFeed::ListFaviconFeed(QAbstractItemView *view, FaviconImages &images,
                                 std::function<std::optional<QString>(int row)> siteOfRow)
    : QObject(view), m_view(view), m_images(images), m_siteOfRow(std::move(siteOfRow))
{
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ListFaviconFeed::keepVisible);
    view->viewport()->installEventFilter(this);
    // The model is looked up here and not again, so it must be set on the view before the feed is
    // built for its signals to be heard.
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &ListFaviconFeed::keepVisible);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ListFaviconFeed::keepVisible);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ListFaviconFeed::keepVisible);
    }
    connect(&images, &FaviconImages::iconChanged, this, [this](const QString &site) {
        // Only the first arrival of a batch starts the timer, so this test must come before the
        // insert: three icons in one turn give one repaint pass.
        if (m_arrived.isEmpty())
            QTimer::singleShot(0, this, &ListFaviconFeed::repaintArrived);
        m_arrived.insert(site);
    });
}

// Row by row: a repaint of the whole view would also redraw the page background under every
// row, for every arrival.
void ListFaviconFeed::repaintArrived()
{
    // Emptied before the early return below, so the next arrival finds an empty set and starts a
    // new timer.
    const QSet<QString> arrived = std::exchange(m_arrived, {});
    const QRect area = m_view->viewport()->rect();
    const QModelIndex first = m_view->indexAt(area.topLeft());
    if (!first.isValid())
        return;
    const int rows = m_view->model()->rowCount(first.parent());
    for (int row = first.row(); row < rows; ++row) {
        const QModelIndex index = m_view->model()->index(row, 0, first.parent());
        const QRect rect = m_view->visualRect(index);
        if (rect.top() > area.bottom())
            break;
        const std::optional<QString> site = m_siteOfRow(row);
        if (site && arrived.contains(*site))
            m_view->viewport()->update(rect);
    }
}

void ListFaviconFeed::keepVisible()
{
    QSet<QString> sites;
    const QRect area = m_view->viewport()->rect();
    const QModelIndex first = m_view->indexAt(area.topLeft());
    // With no row at the corner, as in an empty list, the set stays empty and no site is kept.
    if (first.isValid()) {
        const int rows = m_view->model()->rowCount(first.parent());
        for (int row = first.row(); row < rows; ++row) {
            const QModelIndex index = m_view->model()->index(row, 0, first.parent());
            if (m_view->visualRect(index).top() > area.bottom())
                break;
            if (const std::optional<QString> site = m_siteOfRow(row))
                sites.insert(*site);
        }
    }
    m_images.keepOnly(sites);
}

bool ListFaviconFeed::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        keepVisible();
    else if (event->type() == QEvent::Hide)
        m_images.keepOnly({});
    return QObject::eventFilter(watched, event);
}
