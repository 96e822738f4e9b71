/*
 * Covers a host widget with a child page: the constructor starts it hidden and filters the host's
 * events, open fits it to the host, and the filter repeats that fit when the host is resized.
 */
#include "core/widgets/overlay_page.h"

#include <QEvent>

OverlayPage::OverlayPage(QWidget *host) : QWidget(host)
{
    Q_ASSERT(host);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    hide();
    host->installEventFilter(this);
}

void OverlayPage::open()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus();
}

void OverlayPage::dismiss()
{
    hide();
    Q_EMIT dismissed();
    // Deletion waits for the event loop, so slots of dismissed and a button on the page that led
    // here still find it alive.
    deleteLater();
}

// Only an OverlayPage directly under host counts; the walk up ends at host or at a null parent.
bool OverlayPage::isOnOverlay(const QWidget *host, const QWidget *widget)
{
    for (const QWidget *w = widget; w && w != host; w = w->parentWidget()) {
        if (qobject_cast<const OverlayPage *>(w) && w->parentWidget() == host)
            return true;
    }
    return false;
}

bool OverlayPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
