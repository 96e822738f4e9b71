/*
 * Sorts out presses by event type, then by window and ancestry, and last by
 * OverlayPage::isOnOverlay, because an overlay's widgets are descendants of the page too.
 */
#include "core/widgets/page_press.h"

#include "core/widgets/overlay_page.h"

#include <QEvent>
#include <QWidget>

bool isPressOnPage(const QWidget *page, QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::TouchBegin && t != QEvent::TabletPress)
        return false;
    // A filter on the application also sees objects that are not widgets, such as QWindow; the
    // cast gives null for them.
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && widget->window() == page->window() && (widget == page || page->isAncestorOf(widget))
           && !OverlayPage::isOnOverlay(page, widget);
}
