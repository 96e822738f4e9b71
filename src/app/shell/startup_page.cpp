/*
 * Lays out a busy indicator, a heading and two lines that start hidden. The wait's owner fills
 * those through showRemaining() and showWait(), which are independent of each other: either may
 * come first or be repeated, and a later call replaces the text of its own line.
 */
#include "shell/startup_page.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The lines take the page's width, so that a wrapped one grows by its height: a line given only
// the width it asks for showed its first row alone.
constexpr int kSideMargin = 48;

QLabel *line(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

StartupPage::StartupPage(std::shared_ptr<const AppLocalizations> l, QWidget *parent)
    : QWidget(parent), m_l(std::move(l))
{
    setObjectName(QStringLiteral("startupPage"));
    auto *column = new QVBoxLayout(this);
    // Some room from the window's edges for the wrapped lines.
    column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    column->setSpacing(16);
    // This stretch and its equal at the end share the spare height, which keeps the content
    // centred as lines appear.
    column->addStretch(1);
    column->addWidget(new BusyIndicator(40, this), 0, Qt::AlignHCenter);
    QLabel *heading = line(QStringLiteral("startupHeading"), this);
    heading->setFont(AppTheme::titleFont(18));
    heading->setText(m_l->startupOpeningKeyring());
    heading->setAccessibleName(heading->text());
    column->addWidget(heading);
    m_reason = line(QStringLiteral("startupReason"), this);
    // A hidden label takes no room in the layout, so the heading stands without a gap until there
    // is a reason to show.
    m_reason->hide();
    column->addWidget(m_reason);
    m_remaining = line(QStringLiteral("startupRemaining"), this);
    ColorRoles::setRole(m_remaining, ColorRoles::kMuted);
    m_remaining->hide();
    column->addWidget(m_remaining);
    column->addStretch(1);
}

void StartupPage::showRemaining(int seconds)
{
    m_remaining->setText(m_l->startupKeyringStopsWaitingIn(seconds));
    // Set again with each text, because an accessible name given explicitly does not follow the
    // label's text.
    m_remaining->setAccessibleName(m_remaining->text());
    m_remaining->show();
}

void StartupPage::showWait(KeychainWait wait)
{
    // Without a default, the compiler can warn when a new KeychainWait value has no text here.
    switch (wait) {
    case KeychainWait::Locked: m_reason->setText(m_l->startupKeyringLocked()); break;
    case KeychainWait::NeedsNewKeyring: m_reason->setText(m_l->startupKeyringNeedsPassword()); break;
    case KeychainWait::NotAnswering: m_reason->setText(m_l->startupKeyringNotAnswering()); break;
    }
    m_reason->setAccessibleName(m_reason->text());
    m_reason->show();
}
