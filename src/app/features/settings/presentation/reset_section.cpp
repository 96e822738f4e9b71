#include "features/settings/presentation/reset_section.h"

#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/color_roles.h"
#include "core/widgets/divider.h"
#include "features/settings/domain/app_reset.h"
#include "features/settings/domain/settings_logging.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The root container outlives the reset: it lives as long as the application.
QCoro::Task<> runReset(ProviderContainer &container, bool standalone, TrayLabels labels,
                       std::function<void()> closePage)
{
    try {
        QCoro::Task<> resetting = resetApplication(container, standalone, labels);
        co_await resetting;
    } catch (...) {
        // The vaults are locked by then and every step has run; the page stays.
        qCWarning(lcSettings).noquote() << "reset failed:" << displayTextOf(std::current_exception());
        co_return;
    }
    closePage();
}

} // namespace

ResetSection::ResetSection(ProviderContainer &container, bool standalone, std::function<void()> closePage,
                           QWidget *parent)
    : QWidget(parent), m_container(container), m_localMode(standalone), m_closePage(std::move(closePage))
{
    setObjectName(QStringLiteral("resetSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(newDivider(Qt::Horizontal, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("resetTitle"));
    ColorRoles::setRole(m_title, ColorRoles::kErrorText);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("resetButton"));
    m_button->setProperty(AppTheme::kVariantProperty, "outlined");
    ColorRoles::setRole(m_button, ColorRoles::kErrorText);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    row->addWidget(m_button);
    column->addLayout(row);
    connect(m_button, &QPushButton::clicked, this, &ResetSection::confirmReset);
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_title->setText(l.resetTitle());
        m_button->setText(l.resetButton());
        m_button->setAccessibleName(l.resetTitle());
        paint();
    });
}

void ResetSection::paint()
{
    const ColorScheme s = AppTheme::scheme(this);
    m_icon->setPixmap(SvgIcon::pixmap(QStringLiteral("warning"), s.error, 18, devicePixelRatioF()));
    m_button->setIcon(SvgIcon::icon(QStringLiteral("trash"), s.error, 18));
}

void ResetSection::confirmReset()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const QString message = m_localMode ? l->resetConfirmMessageLocalVault() : l->resetConfirmMessage();
    QDialog *dialog = SmallDialogs::confirm(
        this, l->resetConfirmTitle(), message, l->commonCancel(), l->resetConfirmButton(), true,
        [this, l] { runReset(m_container, m_localMode, TrayLabels::from(*l), m_closePage); });
    dialog->setObjectName(QStringLiteral("resetConfirm"));
}
