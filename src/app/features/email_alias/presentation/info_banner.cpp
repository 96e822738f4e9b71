#include "features/email_alias/presentation/info_banner.h"

#include "core/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>

InfoBanner::InfoBanner(QWidget *parent) : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void InfoBanner::present(const QString &icon, const QColor &color, const QString &text)
{
    QColor tint = color;
    tint.setAlpha(25);
    QColor border = color;
    border.setAlpha(120);
    setStyleSheet(QStringLiteral("InfoBanner { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                 " QLabel { color: %3; background: transparent; border: none; }")
                      .arg(tint.name(QColor::HexArgb), border.name(QColor::HexArgb), color.name()));
    m_icon->setPixmap(SvgIcon::pixmap(icon, color, 20, devicePixelRatioF()));
    m_text->setText(text);
    show();
}

QString InfoBanner::text() const
{
    return m_text->text();
}
