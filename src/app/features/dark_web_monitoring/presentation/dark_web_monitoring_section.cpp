/*
 * Builds the card for the last breach check from an AsyncValue, keeping no state of its own. The
 * top builder takes the report out of the state, sets the header from its counts and passes texts
 * and flags to fillCheckSection, along with a callback that adds the findings. The callback makes
 * one collapsed tile per affected item, and a tile holds one block of details per breach. Theme
 * colours are read while the widgets are built.
 */
#include "features/dark_web_monitoring/presentation/dark_web_monitoring_section.h"

#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/badge.h"
#include "core/widgets/check_section.h"
#include "core/widgets/expandable_card.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <climits>

namespace {

QLabel *plainLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Titles, dates and data classes come from the server. Qt's default format would detect
    // markup, so a title such as "<b>Shop</b>" would show in bold instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Rows without a value are left out, so a breach that has just a name shrinks to its heading line.
QWidget *breachDetails(const BreachInfo &breach, const AppLocalizations &l, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("breachDetails"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(30, 6, 0, 6);
    column->setSpacing(4);
    auto *heading = new QHBoxLayout;
    QLabel *title = plainLabel(breach.title.isEmpty() ? breach.name : breach.title, "breachTitle", box);
    // The label's own font is copied and made bold, which keeps its family and size.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title);
    if (breach.isSensitive) {
        auto *sensitive = new Badge(l.darkWebMonitoringSensitive(), Tone::DeepOrange, box);
        sensitive->setObjectName(QStringLiteral("sensitiveBadge"));
        heading->addWidget(sensitive);
    }
    heading->addStretch();
    column->addLayout(heading);
    if (!breach.breachDate.isEmpty())
        column->addWidget(plainLabel(l.darkWebMonitoringBreachDate(breach.breachDate), "breachDate", box));
    // A count of 0 or less adds no row. The text takes an int, so larger counts are capped first:
    // 3,000,000,000 shows as 2,147,483,647, where a bare cast would turn negative.
    if (breach.pwnCount > 0)
        column->addWidget(
            plainLabel(l.darkWebMonitoringPwnCount(int(std::min<qint64>(breach.pwnCount, INT_MAX))), "pwnCount", box));
    if (!breach.dataClasses.isEmpty()) {
        column->addWidget(plainLabel(l.commonLabel(l.darkWebMonitoringDataClasses()), "dataClassesLabel", box));
        auto *chips = new QWidget(box);
        auto *flow = new FlowLayout(chips, 6);
        for (const QString &dataClass : breach.dataClasses) {
            auto *chip = new Badge(dataClass, ColorRoles::kMuted, chips);
            chip->setObjectName(QStringLiteral("dataClass"));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    return box;
}

// The details of every breach are built at once, not on first opening; the tile merely starts
// closed, so a long list shows one header per item.
QWidget *breachTile(const DarkWebMonitoringVaultItem &entry, const AppLocalizations &l, QWidget *parent)
{
    const ColorScheme s = AppTheme::scheme();
    const QColor red = toneColor(Tone::Red, s.dark);
    auto *tile = new ExpandableCard(parent);
    tile->setObjectName(QStringLiteral("breachTile"));
    tile->setFrameShape(QFrame::StyledPanel);
    tile->setHeader(QStringLiteral("warning"), red, entry.item.name, std::nullopt, entry.email);
    auto *count = new Badge(l.darkWebMonitoringBreachCount(int(entry.breaches.size())), Tone::Red, tile);
    count->setObjectName(QStringLiteral("breachCount"));
    tile->addHeaderWidget(count);
    for (const BreachInfo &breach : entry.breaches)
        tile->content()->addWidget(breachDetails(breach, l, tile));
    tile->setExpanded(false);
    return tile;
}

} // namespace

ExpandableCard *makeDarkWebMonitoringSection(const AsyncValue<DarkWebMonitoringReport> &state,
                                             const AppLocalizations &l, std::function<void()> check, QWidget *parent)
{
    // A state without a value yields a default report: unchecked and empty, so the header shows 0
    // in the neutral colour with the not-checked text.
    const DarkWebMonitoringReport report = state.valueOrNull().value_or(DarkWebMonitoringReport());
    const bool checking = state.isLoading();
    const ColorScheme s = AppTheme::scheme();
    const QColor red = toneColor(Tone::Red, s.dark);
    // Counts login items, not addresses or breaches. Two logins with the same breached address
    // count as 2 here but as 1 in checkedCount, so this number can be the larger.
    const int found = report.compromisedCount();
    auto *card = new ExpandableCard(parent);
    card->setObjectName(QStringLiteral("darkWebSection"));
    card->setHeader(QStringLiteral("globe-off"), found > 0 ? red : s.onSurfaceVariant,
                    QStringLiteral("%1 (%2)").arg(l.darkWebMonitoringPageTitle()).arg(found),
                    found > 0 ? std::optional(Tone::Red) : std::nullopt,
                    report.checked ? l.darkWebMonitoringCheckedCount(report.checkedCount)
                                   : l.darkWebMonitoringNotChecked());
    // The values go in by position and must follow the member order of CheckSectionContent. The
    // two neighbouring flags, checked and checking, would compile just as well if swapped.
    CheckSectionContent content{
        QStringLiteral("darkWeb"),
        l.darkWebMonitoringCheckButton(),
        QStringLiteral("globe-search"),
        l.darkWebMonitoringChecking(),
        l.darkWebMonitoringNoCompromised(),
        report.checked,
        checking,
        found,
        state.hasError() ? std::optional(l.securityCheckError(failureText(l, state.exception()))) : std::nullopt};
    // The callback borrows report and card by reference, and both are locals of this function. It
    // is therefore valid just for the length of this call and must not be stored for later.
    fillCheckSection(card, content, std::move(check), [&](QVBoxLayout *findings) {
        for (const DarkWebMonitoringVaultItem &entry : report.items)
            findings->addWidget(breachTile(entry, l, card));
    });
    return card;
}
