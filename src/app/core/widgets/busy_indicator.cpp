#include "core/widgets/busy_indicator.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QVBoxLayout>

BusyIndicator::BusyIndicator(int diameter, QWidget *parent) : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

QWidget *BusyIndicator::centredPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("spinnerPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppTheme::scheme(this).primary, 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF arc = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
