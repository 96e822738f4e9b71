#include "core/theme/theme_transition.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace {

// A window's old look over its new one, fading out; clicks go through to the window. Once it holds
// a picture of the new look too, it fades the one into the other on its own and hides the window
// under it: the widgets beneath are not painted again at every step of the fade.
class FadingCover : public QWidget
{
public:
    FadingCover(QWidget *window, QPixmap picture) : QWidget(window), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The picture hides the whole window: what changes beneath is not painted until the fade.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(window->rect());
        show();
        raise();
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    // The window as it looks in the new scheme, taken with this cover hidden.
    void pictureNewLook()
    {
        QWidget *window = parentWidget();
        hide();
        m_newLook = window->grab(rect());
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!m_newLook.isNull())
            painter.drawPixmap(rect(), m_newLook);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    QPixmap m_newLook;
    double m_opacity = 1;
};

bool isCoverable(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && (type == Qt::Window || type == Qt::Dialog) && !w->size().isEmpty();
}

} // namespace

ThemeTransition::ThemeTransition(QApplication *app, QObject *parent) : QObject(parent), m_app(app)
{
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(1.0);
    m_animation.setEndValue(0.0);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        for (const QPointer<QWidget> &cover : std::as_const(m_covers)) {
            if (cover)
                static_cast<FadingCover *>(cover.data())->setOpacity(value.toDouble());
        }
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_switching = false;
        uncoverWindows();
    });
}

ThemeTransition::~ThemeTransition()
{
    uncoverWindows();
}

void ThemeTransition::transitionTo(bool dark)
{
    if (m_applied && dark == m_targetDark)
        return;
    m_targetDark = dark;
    m_current = AppTheme::schemeFor(dark);
    if (!m_applied) {
        m_applied = true;
        AppTheme::applyScheme(m_app, m_current);
        return;
    }
    // A change during a fade starts from what is on screen now, the fade's own cover included.
    m_animation.stop();
    coverWindows();
    m_switching = true;
    ++m_switch;
    nextTurn(&ThemeTransition::applyUnderCovers);
}

void ThemeTransition::nextTurn(void (ThemeTransition::*step)())
{
    QTimer::singleShot(0, this, [this, step, switchNumber = m_switch] {
        if (switchNumber == m_switch)
            (this->*step)();
    });
}

void ThemeTransition::applyUnderCovers()
{
    AppTheme::applyPalette(m_app, m_current);
    // The widgets without the sheet are never shown: laid out now, they would be laid out for
    // nothing, and once more after the sheet, whose restyle asks for every layout again.
    QCoreApplication::removePostedEvents(nullptr, QEvent::LayoutRequest);
    nextTurn(&ThemeTransition::letWidgetsRerender);
}

void ThemeTransition::letWidgetsRerender()
{
    // The widgets that follow a switch in code (icons tinted anew) run in this turn, from what the
    // palette's change posted, and not in the sheet's turn after it.
    nextTurn(&ThemeTransition::applySheetUnderCovers);
}

void ThemeTransition::applySheetUnderCovers()
{
    AppTheme::applySheet(m_app, m_current);
    nextTurn(&ThemeTransition::layOutUnderCovers);
}

void ThemeTransition::layOutUnderCovers()
{
    // The layouts the restyles and the re-renders changed, in a turn of their own before the
    // pictures.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_pictured = 0;
    nextTurn(&ThemeTransition::pictureNextWindow);
}

void ThemeTransition::pictureNextWindow()
{
    // After any layout a re-render changed since.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    while (m_pictured < m_covers.size()) {
        const QPointer<QWidget> &cover = m_covers.at(m_pictured++);
        if (!cover)
            continue;
        static_cast<FadingCover *>(cover.data())->pictureNewLook();
        if (m_pictured < m_covers.size()) {
            nextTurn(&ThemeTransition::pictureNextWindow);
            return;
        }
    }
    m_animation.start();
}

void ThemeTransition::coverWindows()
{
    QList<QPointer<QWidget>> covers;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (isCoverable(window))
            covers.append(new FadingCover(window, window->grab()));
    }
    uncoverWindows();
    m_covers = covers;
}

void ThemeTransition::uncoverWindows()
{
    for (const QPointer<QWidget> &cover : std::as_const(m_covers)) {
        if (cover) {
            cover->hide();
            cover->deleteLater();
        }
    }
    m_covers.clear();
}
