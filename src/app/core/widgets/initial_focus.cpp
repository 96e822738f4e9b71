#include "core/widgets/initial_focus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class InitialFocus : public QObject
{
public:
    InitialFocus(QWidget *page, std::function<QWidget *()> field)
        : QObject(page), m_page(page), m_field(std::move(field))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_page && event->type() == QEvent::Show) {
            // After the show has settled: the window may still be choosing its own focus.
            QTimer::singleShot(0, this, [this] { apply(); });
        }
        return false;
    }

private:
    void apply()
    {
        if (!m_page->isVisible())
            return;
        QWidget *focused = QApplication::focusWidget();
        QPointer<QWidget> field = m_field();
        if (!field || !field->isVisible() || !field->isEnabled())
            return;
        // The first showing always starts on the field (the window's own choice is merely the
        // first control in the tab chain); later ones keep where the user left the focus.
        if (m_shown && focused && m_page->isAncestorOf(focused))
            return;
        m_shown = true;
        field->setFocus(Qt::OtherFocusReason);
    }

    QWidget *m_page;
    std::function<QWidget *()> m_field;
    bool m_shown = false;
};

} // namespace

void focusOnShow(QWidget *page, std::function<QWidget *()> field)
{
    new InitialFocus(page, std::move(field));
}
