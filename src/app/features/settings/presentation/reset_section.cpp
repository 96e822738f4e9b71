#include "features/settings/presentation/reset_section.h"

#include "core/errors.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/theme/color_roles.h"
#include "features/settings/domain/app_reset.h"
#include "features/settings/domain/settings_logging.h"
#include "features/vault/domain/vault_store.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

namespace {

// The root container outlives the reset: it lives as long as the application.
QCoro::Task<> runReset(ProviderContainer &container, TrayLabels labels, std::function<void()> closePage)
{
    try {
        QCoro::Task<> resetting = resetApplication(container, labels);
        co_await resetting;
    } catch (...) {
        // The vaults are locked by then and every step has run; the page stays.
        qCWarning(lcSettings).noquote() << "reset failed:" << displayTextOf(std::current_exception());
        co_return;
    }
    closePage();
}

} // namespace

ResetSection::ResetSection(ProviderContainer &container, std::function<void()> closePage, QWidget *parent)
    : SettingsSection(FootOfPage(), QStringLiteral("resetSection"), parent), m_container(container),
      m_closePage(std::move(closePage))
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
    // A vault kept on this device goes with the reset; the confirmation says so.
    const bool local = !m_container.read(vaultStoreProvider).serverActions();
    const QString message = local ? l->resetConfirmMessageLocalVault() : l->resetConfirmMessage();
    QDialog *dialog = SmallDialogs::confirm(this, l->resetConfirmTitle(), message, l->commonCancel(),
                                            l->resetConfirmButton(), true,
                                            [this, l] { runReset(m_container, TrayLabels::from(*l), m_closePage); });
    dialog->setObjectName(QStringLiteral("resetConfirm"));
}
