#include "features/url_safety/presentation/url_safety_section.h"

#include "core/theme/app_theme.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/badge.h"
#include "core/widgets/check_button.h"
#include "core/widgets/expandable_card.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget *flaggedRow(const VaultItem &item, const UrlCheckEntry &entry, const AppLocalizations &l, QWidget *parent)
{
    const ColorScheme s = AppTheme::scheme(parent);
    const QColor red = toneColor(Tone::red, s.dark);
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
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("itemName"));
    auto *url = new QLabel(row);
    url->setObjectName(QStringLiteral("flaggedUrl"));
    url->setTextFormat(Qt::PlainText);
    url->setText(url->fontMetrics().elidedText(entry.url, Qt::ElideRight, 320));
    url->setToolTip(entry.url);
    url->setStyleSheet(QStringLiteral("color: %1;").arg(s.error.name()));
    texts->addWidget(name);
    texts->addWidget(url);
    line->addLayout(texts, 1);
    const QString threat = urlThreatLabel(l, entry.threatType);
    auto *badge = new Badge(threat, red, s.dark, row);
    badge->setObjectName(QStringLiteral("threatBadge"));
    line->addWidget(badge);
    row->setAccessibleName(QStringLiteral("%1, %2, %3").arg(item.name, entry.url, threat));
    return row;
}

} // namespace

ExpandableCard *makeUrlSafetySection(const AsyncValue<UrlSafetyReport> &state, const AppLocalizations &l,
                                     std::function<void()> check, QWidget *parent)
{
    const UrlSafetyReport report = state.valueOrNull().value_or(UrlSafetyReport());
    const bool checking = state.isLoading();
    const ColorScheme s = AppTheme::scheme(parent);
    const QColor red = toneColor(Tone::red, s.dark);
    const int flagged = report.flaggedCount();
    auto *card = new ExpandableCard(parent);
    card->setObjectName(QStringLiteral("urlSafetySection"));
    card->setHeader(QStringLiteral("link"), flagged > 0 ? red : s.onSurfaceVariant,
                    QStringLiteral("%1 (%2)").arg(l.urlSafetyPageTitle()).arg(flagged), flagged > 0 ? red : s.onSurface,
                    report.checked ? l.urlSafetyCheckedCount(report.checkedCount) : l.urlSafetyNotChecked());
    const auto button = [&](const QString &icon) {
        auto *b = new CheckButton(l.urlSafetyCheckButton(), icon, checking, l.urlSafetyChecking(), card);
        b->setObjectName(QStringLiteral("urlSafetyCheckButton"));
        QObject::connect(b, &QPushButton::clicked, card, check);
        return b;
    };
    if (state.hasError()) {
        auto *error = new QLabel(l.securityCheckError(state.errorMessage()), card);
        error->setObjectName(QStringLiteral("urlSafetyError"));
        error->setWordWrap(true);
        error->setTextFormat(Qt::PlainText);
        error->setProperty(AppTheme::kRoleProperty, QStringLiteral("error-text"));
        card->content()->addWidget(error);
    }
    if (!report.checked || flagged == 0)
        card->content()->addWidget(button(QStringLiteral("shield")));
    if (report.checked && flagged == 0) {
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(card);
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("check-circle"), toneColor(Tone::green, s.dark), 18,
                                        card->devicePixelRatioF()));
        auto *text = new QLabel(l.urlSafetyNoFlagged(), card);
        text->setObjectName(QStringLiteral("urlSafetyNoFlagged"));
        row->addWidget(icon);
        row->addWidget(text, 1);
        card->content()->addLayout(row);
    }
    if (flagged > 0) {
        for (const UrlSafetyVaultItem &item : report.items) {
            for (const UrlCheckEntry &entry : item.entries)
                card->content()->addWidget(flaggedRow(item.item, entry, l, card));
        }
        card->content()->addWidget(button(QStringLiteral("refresh")));
    }
    card->setExpanded(flagged > 0 || state.hasError());
    return card;
}
