/*
 * Turns a health report into the widgets that show its findings. issueKinds() reads the report and
 * picks the texts; its list feeds both makeStatsRow() and makeIssueSection(), so the count on a
 * chip and the count in a section header come from the same items. A kind with items is drawn in
 * its tone, a kind without them in muted colours. Nothing is kept between calls: a changed report,
 * language or theme needs a new list and new widgets.
 */
#include "features/password_health/presentation/health_sections.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/check_section.h"
#include "core/widgets/expandable_card.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/password_health/presentation/health_item_list.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget *statChip(const IssueKind &kind, const AppLocalizations &l, QWidget *parent)
{
    const ColorScheme s = AppTheme::scheme();
    const bool active = !kind.items.isEmpty();
    // The icon pixmap is painted once in this colour, so it has to be worked out for the theme in
    // force now. The frame and the count get a role or a tone instead of a colour.
    const QColor colour = active ? toneColor(kind.tone, s.dark) : s.onSurfaceVariant;
    auto *chip = new QFrame(parent);
    chip->setObjectName(kind.name + QStringLiteral("Chip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // The fill is the tone's, or the card's while there is nothing to count.
    Shapes::setShape(chip, Shapes::kBox);
    ColorRoles::setRole(chip, active ? ColorRoles::kTinted : "card");
    if (active)
        ColorRoles::setTone(chip, kind.tone);
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(6, 10, 6, 10);
    column->setSpacing(2);
    auto *icon = new QLabel(chip);
    icon->setPixmap(SvgIcon::pixmap(kind.icon, colour, 20, chip->devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *count = new QLabel(QString::number(kind.items.size()), chip);
    count->setObjectName(QStringLiteral("chipCount"));
    QFont big = count->font();
    big.setPixelSize(22);
    big.setBold(true);
    count->setFont(big);
    if (active)
        ColorRoles::setTone(count, kind.tone);
    else
        ColorRoles::setRole(count, ColorRoles::kMuted);
    column->addWidget(count, 0, Qt::AlignHCenter);
    auto *label = new QLabel(kind.title, chip);
    label->setObjectName(QStringLiteral("chipLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Room for two lines plus 2 pixels: a line spacing of 15 gives 32. A longer title is cut off
    // there instead of making its chip taller than the others.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(label);
    // Icon, count and title are separate labels, so the chip itself carries title and count
    // together for screen readers.
    chip->setAccessibleName(l.commonLabelValue(kind.title, QString::number(kind.items.size())));
    return chip;
}

} // namespace

QList<IssueKind> issueKinds(const VaultHealthReport &report, const AppLocalizations &l)
{
    // The texts of a check that was not made are the default. A failed lookup outranks a finished
    // check: with 3 failed lookups the failure text is shown even when compromisedChecked is set.
    // Subtitle and empty text differ only after a check without failures.
    QString compromisedSubtitle = l.healthCompromisedNotChecked();
    QString compromisedEmpty = compromisedSubtitle;
    if (report.failedLookups > 0) {
        compromisedSubtitle = compromisedEmpty = l.healthCheckFailed(report.failedLookups);
    } else if (report.compromisedChecked) {
        compromisedSubtitle = l.healthCompromisedSubtitle();
        compromisedEmpty = l.healthNoCompromised();
    }
    // This order is the order of the chips and of the sections. The names end up in object names
    // such as "weakChip" and "weakSection", and the page remembers which sections are open under
    // the latter, so they must stay unique and must not be translated. Failed lookups hide no
    // findings: emptyIsError matters only while the compromised list is empty.
    return {
        {QStringLiteral("weak"), QStringLiteral("lock-open"), Tone::Orange, l.healthWeakTitle(), l.healthWeakSubtitle(),
         report.weakItems(), l.healthNoWeak(), false},
        {QStringLiteral("reused"), QStringLiteral("copy"), Tone::Amber, l.healthReusedTitle(), l.healthReusedSubtitle(),
         report.reusedItems(), l.healthNoReused(), false},
        {QStringLiteral("compromised"), QStringLiteral("shield-x"), Tone::Red, l.healthCompromisedTitle(),
         compromisedSubtitle, report.compromisedItems(), compromisedEmpty, report.failedLookups > 0},
        {QStringLiteral("expired"), QStringLiteral("calendar-x"), Tone::DeepOrange, l.healthExpiredTitle(),
         l.healthExpiredSubtitle(), report.expiredItems(), l.healthNoExpired(), false},
    };
}

QWidget *makeStatsRow(const QList<IssueKind> &kinds, const AppLocalizations &l, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("statsRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const IssueKind &kind : kinds)
        layout->addWidget(statChip(kind, l, row), 1);
    return row;
}

ExpandableCard *makeIssueSection(const IssueKind &kind, const AppLocalizations &l, QWidget *parent)
{
    auto *card = new ExpandableCard(parent);
    card->setObjectName(kind.name + QStringLiteral("Section"));
    const ColorScheme s = AppTheme::scheme();
    const bool active = !kind.items.isEmpty();
    const QColor colour = active ? toneColor(kind.tone, s.dark) : s.onSurfaceVariant;
    // The header shows the count in brackets after the title, "(0)" included. Without items the
    // tone is left out, to match the muted icon.
    card->setHeader(kind.icon, colour, QStringLiteral("%1 (%2)").arg(kind.title).arg(kind.items.size()),
                    active ? std::optional(kind.tone) : std::nullopt, kind.subtitle);
    if (active) {
        auto *list = new HealthItemList(kind.items, l, card);
        list->setAccessibleName(kind.title);
        card->content()->addWidget(list);
    } else {
        const QColor mark = toneColor(kind.emptyIsError ? Tone::Red : Tone::Green, s.dark);
        QWidget *line = statusLine(kind.emptyIsError ? QStringLiteral("warning") : QStringLiteral("check-circle"), mark,
                                   kind.emptyText, QStringLiteral("emptyText"), card);
        if (kind.emptyIsError)
            ColorRoles::setTone(line->findChild<QLabel *>(), Tone::Red);
        card->content()->addWidget(line);
    }
    // This is only the starting state. The page may override it afterwards with what the user last
    // chose for this section.
    card->setExpanded(active);
    return card;
}
