#include "features/settings/presentation/server_section.h"

#include "core/config/server_config_notifier.h"
#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/button_icon.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/lan_discovery/presentation/lan_discovery_tile.h"
#include "features/server_config/data/connectivity_check.h"
#include "features/server_config/presentation/connectivity_panel.h"
#include "features/server_config/presentation/server_url_field.h"
#include "features/settings/presentation/settings_widgets.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ServerSection::ServerSection(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("serverSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new SettingsSectionHeader(QStringLiteral("server"), this);
    column->addWidget(m_header);

    auto *formCard = new SettingsCard(this);
    auto *form = new QWidget(formCard);
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(16, 12, 16, 16);
    fields->setSpacing(10);
    m_internalUrl = new ServerUrlField(QStringLiteral("internalUrl"), form);
    fields->addWidget(m_internalUrl);
    // A server picked on the LAN replaces the internal address only; nothing is stored yet.
    fields->addWidget(new LanDiscoveryTile(
        m_container, [this](const QString &url) { m_internalUrl->setText(url); }, form));
    m_externalUrl = new ServerUrlField(QStringLiteral("externalUrl"), form);
    fields->addWidget(m_externalUrl);
    m_testButton = new QPushButton(form);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setProperty(AppTheme::kVariantProperty, "outlined");
    fields->addWidget(m_testButton);
    m_panel = new ConnectivityPanel(form);
    fields->addWidget(m_panel);
    m_saveButton = new QPushButton(form);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    fields->addWidget(m_saveButton);
    formCard->addRow(form);
    column->addWidget(formCard);

    auto *switchCard = new SettingsCard(this);
    m_selfSigned = new SettingsSwitchRow(QStringLiteral("shield"), QStringLiteral("selfSignedRow"), switchCard);
    switchCard->addRow(m_selfSigned);
    column->addWidget(switchCard);

    connect(m_testButton, &QPushButton::clicked, this, &ServerSection::testConnectivity);
    connect(m_saveButton, &QPushButton::clicked, this, &ServerSection::saveServer);
    connect(m_selfSigned, &SettingsSwitchRow::toggled, this, [this](bool allow) {
        launchReported(m_container.read(serverConfigProvider.notifier).setAllowSelfSigned(allow),
                       QStringLiteral("self-signed certificates setting"));
        // The switch follows the published configuration, also when the write fails.
        renderSelfSigned();
    });

    // Read once: later changes of the configuration do not refill the fields.
    if (const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull()) {
        m_internalUrl->setText(config->internalUrl().value_or(QString()));
        m_externalUrl->setText(config->externalUrl().value_or(QString()));
    }
    m_configSubscription = m_container.listen(serverConfigProvider, [this](const auto &) { renderSelfSigned(); });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

ServerSection::~ServerSection() = default;

bool ServerSection::validate()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return false;
    // Both fields show their verdict, not only the first invalid one.
    const bool internalValid = m_internalUrl->validate(l->serverUrlInvalid());
    const bool externalValid = m_externalUrl->validate(l->serverUrlInvalid());
    return internalValid && externalValid;
}

void ServerSection::testConnectivity()
{
    if (m_testing || !validate())
        return;
    m_testing = true;
    m_result.reset();
    render();
    startConnectivityCheck(this, m_container, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(),
                           [this](const ConnectivityResult &result) {
                               m_result = result;
                               m_testing = false;
                               render();
                           });
}

void ServerSection::saveServer()
{
    if (m_saving || !validate())
        return;
    m_saving = true;
    render();
    QPointer<ServerSection> self(this);
    [](QPointer<ServerSection> self, ProviderContainer *container, QString internalUrl,
       QString externalUrl) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            QCoro::Task<> saving = container->read(serverConfigProvider.notifier).save(internalUrl, externalUrl);
            co_await saving;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->m_saving = false;
        self->render();
        // The page has no message of its own for a failed write; the error's text tells what
        // went wrong, and the typed addresses stay for another try.
        if (const auto l = AppLocalizations::of(self); failure && l)
            SnackBar::show(self, failureText(*l, failure), true);
    }(self, &m_container, m_internalUrl->trimmedText(), m_externalUrl->trimmedText());
}

void ServerSection::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme(this);
    m_header->setTitle(l->settingsServerSection());
    m_internalUrl->setTexts(l->serverInternalUrlLabel(), l->serverInternalUrlHint());
    m_externalUrl->setTexts(l->serverExternalUrlLabel(), l->serverExternalUrlHint());

    m_testButton->setEnabled(!m_testing);
    m_testButton->setText(m_testing ? l->serverTestInProgress() : l->serverTestConnectivity());
    setButtonIcon(m_testButton, m_testing ? QStringLiteral("refresh") : QStringLiteral("wifi"), s.primary, 20);
    m_testButton->setAccessibleName(m_testButton->text());

    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? QStringLiteral("…") : l->commonSave());
    m_saveButton->setAccessibleName(l->commonSave());

    m_panel->render(m_result, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(), *l);
    m_selfSigned->setTexts(l->settingsAllowSelfSigned(), l->settingsAllowSelfSignedDesc());
    renderSelfSigned();
}

void ServerSection::renderSelfSigned()
{
    const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull();
    m_selfSigned->setChecked(config && config->allowSelfSignedCerts());
}
