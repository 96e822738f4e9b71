#include "features/settings/presentation/tray_section.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "features/tray/domain/tray_enabled_notifier.h"
#include "features/tray/domain/tray_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>

TraySection::TraySection(ProviderContainer &container, QWidget *parent)
    : SettingsSection(QStringLiteral("desktop"), QStringLiteral("traySection"), &AppLocalizations::traySection, parent),
      m_container(container)
{
    m_row = addSwitchRow(QStringLiteral("bar-chart"), QStringLiteral("trayRow"), &AppLocalizations::trayEnable,
                         &AppLocalizations::trayEnableDesc);
    m_unavailable = new QLabel(card());
    m_unavailable->setObjectName(QStringLiteral("trayUnavailable"));
    ColorRoles::setRole(m_unavailable, ColorRoles::kErrorText);
    m_unavailable->setWordWrap(true);
    m_unavailable->setTextFormat(Qt::PlainText);
    m_unavailable->setContentsMargins(16, 0, 12, 10);
    card()->layout()->addWidget(m_unavailable);
    connect(m_row, &SettingsSwitchRow::toggled, this, [this](bool enabled) {
        launchReported(m_container.read(trayEnabledProvider.notifier).setEnabled(enabled),
                       QStringLiteral("tray setting"));
        render(); // the switch shows the stored value
    });
    m_subscription = m_container.listen(trayEnabledProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_unavailable->setText(l.trayUnavailable());
        render();
    });
}

void TraySection::render()
{
    m_row->setChecked(m_container.read(trayEnabledProvider).valueOrNull().value_or(true));
    // Asked on every redraw: a tray host may start while the page is open.
    const bool available = m_container.read(trayServiceProvider).isAvailable();
    m_unavailable->setVisible(!available);
    m_row->toggle()->setAccessibleDescription(available ? QString() : m_unavailable->text());
}
