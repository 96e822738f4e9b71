#include "core/widgets/password_field.h"

#include "core/theme/app_theme.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// An eye outline; crossed through while the text is shown, as the button then hides it.
QIcon eyeIcon(const QColor &color, bool crossed)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath eye;
    eye.moveTo(6, 24);
    eye.quadTo(24, 4, 42, 24);
    eye.quadTo(24, 44, 6, 24);
    p.drawPath(eye);
    p.drawEllipse(QPointF(24, 24), 6, 6);
    if (crossed)
        p.drawLine(QPointF(9, 39), QPointF(39, 9));
    return QIcon(pixmap);
}

} // namespace

PasswordField::PasswordField(QWidget *parent)
    : QLineEdit(parent)
    , m_toggle(addAction(QIcon(), QLineEdit::TrailingPosition))
{
    setEchoMode(QLineEdit::Password);
    m_toggle->setObjectName(QStringLiteral("toggleObscure"));
    connect(m_toggle, &QAction::triggered, this, [this] { setObscured(!isObscured()); });
    updateIcon();
}

void PasswordField::setObscured(bool obscured)
{
    setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    updateIcon();
}

void PasswordField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

void PasswordField::updateIcon()
{
    m_toggle->setIcon(eyeIcon(AppTheme::scheme(this).onSurfaceVariant, !isObscured()));
}
