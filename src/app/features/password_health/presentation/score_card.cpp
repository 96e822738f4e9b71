/*
 * Draws the overall score as a ring with the number inside, and puts it on a card with its band
 * and the number of logins. ScoreCard takes score, band and colour from the report once, in its
 * constructor, and hands them to ScoreRing, which stores them and paints from them. A new report
 * therefore needs a new card.
 */
#include "features/password_health/presentation/score_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "features/password_health/domain/vault_health_report.h"
#include "features/password_health/presentation/health_colors.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <numbers>

namespace {
constexpr int kRingSize = 120;
constexpr int kStroke = 10;
} // namespace

ScoreRing::ScoreRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kRingSize, kRingSize);
}

// Expects a score from 0 to 100 and does not clamp it: 73 gives a progress of 0.73. Both colours
// are stored as given, so after a theme change they must be set again.
void ScoreRing::setScore(int score, const QColor &arc, const QColor &track)
{
    m_score = score;
    m_progress = score / 100.0;
    m_arc = arc;
    m_track = track;
    update();
}

void ScoreRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The pen is centred on the circle. A width of 120 gives a radius of 54, and half the stroke
    // of 10 reaches out to 59, which leaves one pixel to the edge. A thicker stroke needs a larger
    // deduction than 12.
    const double radius = (width() - 12) / 2.0;
    const QRectF square(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.setPen(QPen(m_track, kStroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(square);
    // At 0 only the track is drawn, so the round cap leaves no dot. The start, 90 * 16, is twelve
    // o'clock, and the negative span runs clockwise: a score of 75 gives -4320, or 270 degrees,
    // ending at nine o'clock.
    if (m_progress > 0) {
        p.setPen(QPen(m_arc, kStroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles anticlockwise from three o'clock in 1/16 degree.
        p.drawArc(square, 90 * 16, -int(m_progress * 360 * 16));
    }
    QFont big = font();
    big.setPixelSize(34);
    big.setBold(true);
    p.setFont(big);
    p.setPen(m_arc);
    // The two texts meet just below the middle: the number sits on the line at 60 + 14 = 74, and
    // "/100" starts at 76.
    const QRectF upper(0, 0, width(), height() / 2.0 + 14);
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, QString::number(m_score));
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(AppTheme::scheme().onSurfaceVariant);
    p.drawText(QRectF(0, height() / 2.0 + 16, width(), 18), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("/100"));
}

ScoreCard::ScoreCard(const VaultHealthReport &report, const AppLocalizations &l, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("scoreCard"));
    ColorRoles::setRole(this, ColorRoles::kCard);
    const bool dark = AppTheme::isDark();
    const ColorScheme s = AppTheme::scheme();
    const int score = report.score();
    const ScoreBand band = scoreBand(score);
    const QColor colour = toneColor(band.tone, dark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(8);
    auto *ring = new ScoreRing(this);
    ring->setObjectName(QStringLiteral("scoreRing"));
    // Falls back to the surface colour when the scheme has no valid container colour, since the
    // track needs a colour to be drawn with.
    ring->setScore(score, colour, s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    auto *bandLabel = new QLabel(band.label(l), this);
    bandLabel->setObjectName(QStringLiteral("scoreBand"));
    QFont bold = bandLabel->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    bandLabel->setFont(bold);
    ColorRoles::setTone(bandLabel, band.tone);
    column->addWidget(bandLabel, 0, Qt::AlignHCenter);
    auto *total = new QLabel(l.healthTotalLogins(report.totalLogins), this);
    total->setObjectName(QStringLiteral("totalLogins"));
    ColorRoles::setRole(total, ColorRoles::kMuted);
    column->addWidget(total, 0, Qt::AlignHCenter);
    // The ring paints its number itself and has no label, so screen readers depend on this name,
    // for example "73/100".
    ring->setAccessibleName(QStringLiteral("%1/100").arg(score));
    ring->setAccessibleDescription(band.label(l));
    setAccessibleName(l.healthPageTitle());
}
