#include "features/settings/presentation/reset_section.h"

#include "core/errors.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/theme/color_roles.h"
#include "features/settings/domain/app_reset.h"
#include "features/settings/domain/settings_logging.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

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
    : SettingsSection(FootOfPage(), QStringLiteral("resetSection"), parent), m_container(container),
      m_localMode(standalone), m_closePage(std::move(closePage))
{
    m_button = addButtonRow(QStringLiteral("warning"), QStringLiteral("reset"), &AppLocalizations::resetTitle,
                            QStringLiteral("trash"), &AppLocalizations::resetButton, ColorRoles::kErrorText)
                   ->button();
    connect(m_button, &QPushButton::clicked, this, &ResetSection::confirmReset);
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
