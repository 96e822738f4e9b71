/*
 * Builds a first-run page from a logo, two centred labels and two clickable cards, one for each
 * vault mode, and stores the mode of the card that is clicked. The constructor creates the widgets
 * without wording; retranslate() fills it in, finding each card's labels by the object names that
 * addModeCard() gave them. A click starts the pickMode() coroutine, where m_busy lets the first
 * choice through and drops later ones.
 */
#include "features/vault_modes/presentation/mode_picker_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/color_roles.h"
#include "core/theme/shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Relies on the two object names set in addModeCard(). The result of findChild() is used
// unchecked, so rename a label in both places or not at all.
void setCardTexts(QPushButton *card, const QString &title, const QString &description)
{
    card->findChild<QLabel *>(QStringLiteral("cardTitle"))->setText(title);
    card->findChild<QLabel *>(QStringLiteral("cardDescription"))->setText(description);
    // The button has no text of its own, only child labels, so a screen reader needs this name to
    // announce the card.
    card->setAccessibleName(title);
}

} // namespace

ModePickerPage::ModePickerPage(ProviderContainer &container, QWidget *parent)
    : LocalPageBase(440, parent), m_container(container)
{
    column()->addWidget(new AppLogo(72), 0, Qt::AlignHCenter);
    m_title = addCentredLabel(6, true, false);
    m_subtitle = addCentredLabel(0, false, true);
    column()->addSpacing(12);
    m_serverCard = addModeCard(QStringLiteral("serverCard"), QStringLiteral("cloud"), VaultMode::Server);
    m_localCard = addModeCard(QStringLiteral("localCard"), QStringLiteral("lock"), VaultMode::Local);
    column()->addStretch();
}

QPushButton *ModePickerPage::addModeCard(const QString &objectName, const QString &icon, VaultMode mode)
{
    auto *card = new QPushButton;
    card->setObjectName(objectName);
    // 76 is the 52-pixel tile plus the 12-pixel margins above and below it; change the three
    // numbers together.
    card->setMinimumHeight(76);
    card->setProperty("variant", "card");
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    auto *tile = new QLabel;
    tile->setFixedSize(52, 52);
    tile->setAlignment(Qt::AlignCenter);
    // The pixel ratio is the page's, because the card has no parent until it joins the column
    // below.
    tile->setPixmap(SvgIcon::pixmap(icon, AppTheme::scheme().primary, 28, devicePixelRatioF()));
    // A label does not paint a background by default, so the palette role on the next line shows
    // only with this on.
    tile->setAutoFillBackground(true);
    tile->setBackgroundRole(QPalette::AlternateBase);
    Shapes::setShape(tile, Shapes::kBox);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *description = new QLabel;
    description->setObjectName(QStringLiteral("cardDescription"));
    ColorRoles::setRole(description, ColorRoles::kMuted);
    description->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(description);
    // The stretch of 1 gives the texts all the spare width, which keeps the tile at the left and
    // the arrow at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(new QLabel(QStringLiteral("›")));
    column()->addWidget(card);
    // The returned task is dropped on purpose of the signal: a QCoro task starts at once and runs
    // on without its handle.
    connect(card, &QPushButton::clicked, this, [this, mode] { pickMode(mode); });
    return card;
}

void ModePickerPage::retranslate(const AppLocalizations &l10n)
{
    m_title->setText(l10n.modePickerTitle());
    m_subtitle->setText(l10n.modePickerSubtitle());
    setCardTexts(m_serverCard, l10n.modePickerServer(), l10n.modePickerServerDesc());
    setCardTexts(m_localCard, l10n.modePickerLocal(), l10n.modePickerLocalDesc());
}

QCoro::Task<> ModePickerPage::pickMode(VaultMode mode)
{
    // Also covers a click on the other card while the first choice is still being stored.
    if (m_busy)
        co_return;
    // The busy flag is never cleared: the router replaces this page once the mode is stored.
    m_busy = true;
    QCoro::Task<> switching = switchVaultMode(m_container, mode);
    // Nothing after this wait touches the page, which may already have been replaced.
    co_await switching;
}
