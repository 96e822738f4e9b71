/*
 * Shows a failed sync's reason with a button that starts another sync. render() keeps the failure
 * and sets the visibility, and renderTexts() turns it into words; the latter is also bound to the
 * localizations, so it must work from m_failure alone.
 */
#include "features/vault/presentation/list/sync_failure_banner.h"

#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/presentation/vault_in_use.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SyncFailureBanner::SyncFailureBanner(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)), m_retry(new QPushButton(this))
{
    setObjectName(QStringLiteral("syncFailureBanner"));
    setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(this, ColorRoles::kErrorContainer);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    m_text->setObjectName(QStringLiteral("syncFailureText"));
    m_text->setWordWrap(true);
    AppTheme::setCaptionFont(m_text);
    m_retry->setObjectName(QStringLiteral("syncFailureRetry"));
    m_retry->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_retry);
    setVisible(false);
    // The container is caught by reference and must outlive the banner; the store is read at each
    // click, not kept from construction.
    connect(m_retry, &QPushButton::clicked, this, [&container] { startVaultSync(container.read(vaultStoreProvider)); });
    bindLocalizations(this, [this](const AppLocalizations &) { renderTexts(); });
}

void SyncFailureBanner::render(const std::exception_ptr &failure)
{
    // Pointers compare by exception object, so a new failure with the same message still renders
    // again.
    if (failure == m_failure)
        return;
    m_failure = failure;
    setVisible(bool(m_failure));
    renderTexts();
}

void SyncFailureBanner::renderTexts()
{
    // Without localizations the texts stay as they were, though render() has already set the
    // visibility.
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme();
    m_icon->setPixmap(SvgIcon::pixmap(QStringLiteral("warning"), s.onErrorContainer, 16));
    m_text->setText(m_failure ? failureText(*l, m_failure) : QString());
    setAccessibleName(l->vaultSyncError());
    m_retry->setText(l->vaultRetry());
    m_retry->setAccessibleName(l->vaultRetry());
    // Read back from the label, so this must follow the setText() on m_text above.
    m_retry->setAccessibleDescription(m_text->text());
}
