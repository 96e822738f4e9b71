/*
 * Shows the server address form on one card and the self-signed switch on a second. A click on the
 * switch goes to the notifier of serverConfigProvider, and what the switch then shows is read back
 * from the provider. Setting the switch from code emits no toggled(), so this reading back cannot
 * start another write.
 */
#include "features/settings/presentation/server_section.h"

#include "core/config/server_config_notifier.h"
#include "core/error_reporter.h"
#include "core/widgets/localized.h"
#include "features/server_config/presentation/server_address_form.h"
#include "l10n/app_localizations.h"

ServerSection::ServerSection(ProviderContainer &container, QWidget *parent)
    : SettingsSection(QStringLiteral("server"), QStringLiteral("serverSection"),
                      &AppLocalizations::settingsServerSection, parent),
      m_container(container)
{
    m_form = new ServerAddressForm(m_container, ServerAddressForm::Kind::Settings, card());
    m_form->setContentsMargins(16, 12, 16, 16);
    card()->addRow(m_form);

    // From here card() is the new card, so the form has to be on the first one already.
    addCard();
    m_selfSigned = addSwitchRow(QStringLiteral("shield"), QStringLiteral("selfSignedRow"),
                                &AppLocalizations::settingsAllowSelfSigned,
                                &AppLocalizations::settingsAllowSelfSignedDesc);
    connect(m_selfSigned, &SettingsSwitchRow::toggled, this, [this](bool allow) {
        launchReported(m_container.read(serverConfigProvider.notifier).setAllowSelfSigned(allow),
                       QStringLiteral("self-signed certificates setting"));
        // The switch follows the published configuration, also when the write fails.
        renderSelfSigned();
    });

    // Listening starts after m_selfSigned is created, because the callback uses it.
    m_configSubscription = m_container.listen(serverConfigProvider, [this](const auto &) { renderSelfSigned(); });
    renderSelfSigned();
}

ServerSection::~ServerSection() = default;

void ServerSection::renderSelfSigned()
{
    // Without a configuration value the switch shows off.
    const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull();
    m_selfSigned->setChecked(config && config->allowSelfSignedCerts());
}
