/*
 * Builds a fixed layout of icon beside wrapping text once, then lets present() fill both labels
 * and reveal the banner.
 */
#include "features/email_alias/presentation/info_banner.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"

#include <QHBoxLayout>
#include <QLabel>

InfoBanner::InfoBanner(QWidget *parent) : QFrame(parent)
{
    Shapes::setShape(this, Shapes::kNote);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("bannerText"));
    // Plain text keeps characters such as "<" visible as typed instead of letting the label detect
    // and render markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void InfoBanner::present(const QString &icon, const char *colorRole, const QString &text)
{
    ColorRoles::setRole(this, colorRole);
    // The pixmap is painted in the scheme current at this call.
    const QColor color = ColorRoles::textColor(AppTheme::scheme(), colorRole);
    m_icon->setPixmap(SvgIcon::pixmap(icon, color, 20, devicePixelRatioF()));
    m_text->setText(text);
    show();
}

QString InfoBanner::text() const
{
    return m_text->text();
}
