/*
 * Builds the URL-safety card from one state of the check: a header with the count, the check's
 * controls and messages, and a row for each unsafe verdict. The card is a picture of the state
 * passed in; nothing here follows later changes.
 */
#include "features/url_safety/presentation/url_safety_section.h"

#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/badge.h"
#include "core/widgets/check_section.h"
#include "core/widgets/expandable_card.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One row stands for one item and one URI, so a URI shared by two logins appears in two rows.
QWidget *flaggedRow(const VaultItem &item, const UrlCheckEntry &entry, const AppLocalizations &l, QWidget *parent)
{
    const ColorScheme s = AppTheme::scheme();
    const QColor red = toneColor(Tone::Red, s.dark);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("flaggedUrlRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    auto *icon = new QLabel(row);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("warning"), red, 18, row->devicePixelRatioF()));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new QLabel(item.name, row);
    // Plain text keeps a name that contains markup from being rendered as rich text; the URL below
    // needs the same.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("itemName"));
    auto *url = new QLabel(row);
    url->setObjectName(QStringLiteral("flaggedUrl"));
    url->setTextFormat(Qt::PlainText);
    // Cut at 320 pixels so a long URL cannot stretch the row; the tooltip and the accessible name
    // keep it whole.
    url->setText(url->fontMetrics().elidedText(entry.url, Qt::ElideRight, 320));
    url->setToolTip(entry.url);
    ColorRoles::setRole(url, ColorRoles::kErrorText);
    texts->addWidget(name);
    texts->addWidget(url);
    line->addLayout(texts, 1);
    const QString threat = urlThreatLabel(l, entry.threatType);
    auto *badge = new Badge(threat, Tone::Red, row);
    badge->setObjectName(QStringLiteral("threatBadge"));
    line->addWidget(badge);
    // All three values go into one arg call. Chained calls would take a "%2F" inside the URL for
    // the placeholder %2 and put the threat there.
    row->setAccessibleName(QStringLiteral("%1, %2, %3").arg(item.name, entry.url, threat));
    return row;
}

} // namespace

ExpandableCard *makeUrlSafetySection(const AsyncValue<UrlSafetyReport> &state, const AppLocalizations &l,
                                     std::function<void()> check, QWidget *parent)
{
    // Without a value the empty report stands in: not checked, nothing flagged.
    const UrlSafetyReport report = state.valueOrNull().value_or(UrlSafetyReport());
    const bool checking = state.isLoading();
    const ColorScheme s = AppTheme::scheme();
    const QColor red = toneColor(Tone::Red, s.dark);
    // Counts items, not rows: one login with two flagged URIs shows 1 in the header and two rows
    // below.
    const int flagged = report.flaggedCount();
    auto *card = new ExpandableCard(parent);
    card->setObjectName(QStringLiteral("urlSafetySection"));
    card->setHeader(QStringLiteral("link"), flagged > 0 ? red : s.onSurfaceVariant,
                    QStringLiteral("%1 (%2)").arg(l.urlSafetyPageTitle()).arg(flagged),
                    flagged > 0 ? std::optional(Tone::Red) : std::nullopt,
                    report.checked ? l.urlSafetyCheckedCount(report.checkedCount) : l.urlSafetyNotChecked());
    // The values are matched to the fields by position; the two flags side by side, checked and
    // checking, could be swapped without a compile error.
    CheckSectionContent content{
        QStringLiteral("urlSafety"),
        l.urlSafetyCheckButton(),
        QStringLiteral("shield"),
        l.urlSafetyChecking(),
        l.urlSafetyNoFlagged(),
        report.checked,
        checking,
        flagged,
        state.hasError() ? std::optional(l.securityCheckError(failureText(l, state.exception()))) : std::nullopt};
    // The row builder captures local variables by reference, so it must run before this function
    // returns and must not be stored.
    fillCheckSection(card, content, std::move(check), [&](QVBoxLayout *findings) {
        for (const UrlSafetyVaultItem &item : report.items) {
            for (const UrlCheckEntry &entry : item.entries)
                findings->addWidget(flaggedRow(item.item, entry, l, card));
        }
    });
    return card;
}
