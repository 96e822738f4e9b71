/*
 * Lays out the first set-up screen and leaves input, testing and saving to the ServerAddressForm
 * inside it. The constructor stacks title, section heading and form in one content widget, wraps
 * that in a centred scroll layout over the themed background, and may queue a first connectivity
 * test. The page itself only supplies the title and section texts, through render().
 */
#include "features/server_config/presentation/server_setup_page.h"

#include "core/config/server_config_notifier.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/initial_focus.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
#include "features/server_config/presentation/server_address_form.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ServerSetupPage::ServerSetupPage(ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("serverSetupPage"));
    // Parented at once so that the LAN card finds the catalogue; the scroll column adopts it below.
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(8);

    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("serverSetupTitle"));
    QFont titleFont = m_title->font();
    // Scales the font in force instead of setting a fixed size: 10 pt becomes 15 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    auto *heading = new QHBoxLayout;
    auto *serverIcon = new QLabel(content);
    serverIcon->setPixmap(SvgIcon::icon(QStringLiteral("server"), this).pixmap(20, 20));
    heading->addWidget(serverIcon);
    m_sectionLabel = new QLabel(content);
    heading->addWidget(m_sectionLabel, 1);
    column->addLayout(heading);

    m_form = new ServerAddressForm(container, ServerAddressForm::Kind::Setup, content);
    column->addWidget(m_form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThemedBackground(new CenteredScrollLayout(content)));

    const std::optional<ServerConfig> config = container.read(serverConfigProvider).valueOrNull();
    // The zero timer lets the constructor finish and starts the test from the event loop. With
    // m_form as its receiver, the call is dropped if the form is destroyed first. Without a
    // configured URL there is nothing to probe, so no test is queued.
    if (config && config->hasAnyUrl())
        QTimer::singleShot(0, m_form, &ServerAddressForm::testConnectivity);

    focusOnShow(this, [this] { return m_form->firstField(); });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

ServerSetupPage::~ServerSetupPage() = default;

void ServerSetupPage::render()
{
    const auto l10n = AppLocalizations::of(this);
    m_title->setText(l10n->serverSetupTitle());
    m_sectionLabel->setText(l10n->serverSectionLabel());
}
