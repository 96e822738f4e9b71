#include "features/settings/presentation/server_section.h"

#include "core/config/server_config_notifier.h"
#include "core/error_reporter.h"
#include "core/widgets/localized.h"
#include "features/server_config/presentation/server_address_form.h"
#include "features/settings/presentation/settings_widgets.h"
#include "l10n/app_localizations.h"

#include <QVBoxLayout>

ServerSection::ServerSection(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("serverSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new SettingsSectionHeader(QStringLiteral("server"), this);
    column->addWidget(m_header);

    auto *formCard = new SettingsCard(this);
    m_form = new ServerAddressForm(m_container, ServerAddressForm::Kind::Settings, formCard);
    m_form->setContentsMargins(16, 12, 16, 16);
    formCard->addRow(m_form);
    column->addWidget(formCard);

    auto *switchCard = new SettingsCard(this);
    m_selfSigned = new SettingsSwitchRow(QStringLiteral("shield"), QStringLiteral("selfSignedRow"), switchCard);
    switchCard->addRow(m_selfSigned);
    column->addWidget(switchCard);

    connect(m_selfSigned, &SettingsSwitchRow::toggled, this, [this](bool allow) {
        launchReported(m_container.read(serverConfigProvider.notifier).setAllowSelfSigned(allow),
                       QStringLiteral("self-signed certificates setting"));
        // The switch follows the published configuration, also when the write fails.
        renderSelfSigned();
    });

    m_configSubscription = m_container.listen(serverConfigProvider, [this](const auto &) { renderSelfSigned(); });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

ServerSection::~ServerSection() = default;

void ServerSection::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    m_header->setTitle(l->settingsServerSection());
    m_selfSigned->setTexts(l->settingsAllowSelfSigned(), l->settingsAllowSelfSignedDesc());
    renderSelfSigned();
}

void ServerSection::renderSelfSigned()
{
    const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull();
    m_selfSigned->setChecked(config && config->allowSelfSignedCerts());
}
