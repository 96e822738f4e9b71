/*
 * Shows the logo block and keeps it in step with the theme. AppLogo sets up an empty column and
 * hands rebuild() to bindTheme; rebuild() clears the column and fills it anew, choosing the
 * maker's mark by brightness. LogoBadge stores no colours but reads the scheme at each paint.
 */
#include "core/widgets/app_logo.h"

#include "core/theme/app_theme.h"
#include "core/widgets/theme_binding.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

LogoBadge::LogoBadge(double size, QWidget *parent) : QWidget(parent), m_size(size)
{
    // Rounded up so that a fractional size is not cut: 47.5 gives a widget of 48 px.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void LogoBadge::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = AppTheme::scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = scheme.primary;
    fill.setAlpha(26);
    QColor edge = scheme.primary;
    edge.setAlpha(77);
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    // The 2 px pen straddles the outline, so an inset of 1 keeps its outer half inside the badge.
    painter.drawEllipse(QRectF(1, 1, m_size - 2, m_size - 2));

    QFile file(QStringLiteral(":/assets/icon/shield.svg"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray svg = file.readAll();
    // The drawing's colour is swapped as text before parsing; the match is exact, including the
    // case of the letters.
    svg.replace("#6C63FF", scheme.primary.name().toLatin1());
    QSvgRenderer renderer(svg);
    const double icon = iconSize();
    // Centred: a size of 100 gives an icon of 52 at an offset of 24.
    renderer.render(&painter, QRectF((m_size - icon) / 2, (m_size - icon) / 2, icon, icon));
}

AppLogo::AppLogo(double size, bool showMakerMark, QWidget *parent)
    : QWidget(parent), m_size(size), m_showMakerMark(showMakerMark)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // After a switch from the event loop: deleting the old parts while the application restyles
    // its widgets pulled them from under that walk, which crashed or left the pages after them in
    // the old colours.
    bindTheme(this, [this](const ColorScheme &) { rebuild(); });
}

QString AppLogo::makerMarkAssetFor(bool dark)
{
    return dark ? QStringLiteral(":/assets/images/brenholt_dark.jpg")
                : QStringLiteral(":/assets/images/brenholt_light.png");
}

void AppLogo::rebuild()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The layout does not own its widgets, so each is deleted apart from its item; a spacing
        // item has none, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    layout->addWidget(new LogoBadge(m_size), 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto *name = new QLabel(QStringLiteral("Olvarin"));
    QFont font = AppTheme::headlineFont(28, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    name->setFont(font);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);

    if (!m_showMakerMark)
        return;
    QPixmap mark(makerMarkAssetFor(AppTheme::isDark()));
    // Checked before the spacing, so a mark that fails to load leaves no gap.
    if (mark.isNull())
        return;
    layout->addSpacing(12);
    auto *markLabel = new QLabel;
    markLabel->setObjectName(QStringLiteral("makerMark"));
    markLabel->setPixmap(mark.scaledToHeight(28, Qt::SmoothTransformation));
    layout->addWidget(markLabel, 0, Qt::AlignHCenter);
}
