#include "features/settings/presentation/tray_section.h"

#include "core/error_reporter.h"
#include "core/widgets/localized.h"
#include "features/tray/domain/tray_enabled_notifier.h"

TraySection::TraySection(ProviderContainer &container, QWidget *parent)
    : SettingsSection(QStringLiteral("desktop"), QStringLiteral("traySection"), parent), m_container(container)
{
    m_row = new SettingsSwitchRow(QStringLiteral("bar-chart"), QStringLiteral("trayRow"), card());
    card()->addRow(m_row);
    connect(m_row, &SettingsSwitchRow::toggled, this, [this](bool enabled) {
        launchReported(m_container.read(trayEnabledProvider.notifier).setEnabled(enabled),
                       QStringLiteral("tray setting"));
        render(); // the switch shows the stored value
    });
    m_subscription = m_container.listen(trayEnabledProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        header()->setTitle(l.traySection());
        m_row->setTexts(l.trayEnable(), l.trayEnableDesc());
        render();
    });
}

void TraySection::render()
{
    m_row->setChecked(m_container.read(trayEnabledProvider).valueOrNull().value_or(true));
}
