/*
 * Shows a message in one of two ways. In a dialog whose layout is a box layout it becomes a new
 * last row; in any other window it floats, and an event filter on the window places it again at
 * each resize.
 */
#include "core/widgets/snack_bar.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/shapes.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QTimer>

SnackBar::SnackBar(QWidget *window, const QString &text, bool error, bool floating)
    : QLabel(text, window), m_error(error), m_floating(floating)
{
    Shapes::setShape(this, Shapes::kSnack);
    ColorRoles::setRole(this, error ? ColorRoles::kError : ColorRoles::kInverseSurface);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_floating) {
        window->installEventFilter(this);
        place();
    }
}

SnackBar *SnackBar::show(QWidget *context, const QString &text, bool error, int durationMs)
{
    QWidget *window = context->window();
    // Deleted at once rather than later, so the old row has left a dialog's layout before the new
    // one is added.
    for (SnackBar *old : window->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *rows = qobject_cast<QDialog *>(window) ? qobject_cast<QBoxLayout *>(window->layout()) : nullptr;
    auto *bar = new SnackBar(window, text, error, !rows);
    if (rows) {
        rows->addWidget(bar);
        // A wrapped text's height is not part of the layout's minimum: without it the dialog
        // does not grow, and the message is cut.
        const QMargins margins = rows->contentsMargins();
        bar->ensurePolished(); // the style sheet's padding counts
        bar->setMinimumHeight(bar->heightForWidth(window->width() - margins.left() - margins.right()));
    }
    // The static show() of this class hides QWidget's, hence the qualified call.
    bar->QLabel::show();
    bar->raise();
    // With the bar as context, the timer dies with a bar that was replaced early.
    QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
    return bar;
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget *window = parentWidget();
    // A window 1000 wide gives 560, one 500 wide gives 468, and one 140 wide gives 108, which is
    // raised to 120.
    const int width = qMin(560, window->width() - 32);
    setFixedWidth(qMax(width, 120));
    adjustSize();
    move((window->width() - this->width()) / 2, window->height() - height() - 16);
}
