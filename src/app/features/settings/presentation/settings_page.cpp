/*
 * Lays out the settings sections in one column, and does so again when the vault in use changes
 * between local and server. The constructor sets up the scrolling body, reads the mode, calls
 * build() and listens to the vault store. build() throws away the container of the previous
 * sections and fills a new one, using addLink() and addCard() for what SettingsPageLinks supplies
 * and creating the other sections directly. m_localMode decides which sections appear, so it has
 * to be up to date before build() runs.
 */
#include "features/settings/presentation/settings_page.h"

#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "features/settings/presentation/appearance_section.h"
#include "features/settings/presentation/export_section.h"
#include "features/settings/presentation/language_section.h"
#include "features/settings/presentation/link_section.h"
#include "features/settings/presentation/local_vault_section.h"
#include "features/settings/presentation/reset_section.h"
#include "features/settings/presentation/server_section.h"
#include "features/settings/presentation/tray_section.h"
#include "features/vault/domain/vault_store.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kSectionGap = 24;

} // namespace

// The links are kept in a member because build() reads them again on each rebuild, long after the
// constructor has returned.
SettingsPage::SettingsPage(QWidget *host, ProviderContainer &container, SettingsPageLinks links)
    : AppBarPage(host, QStringLiteral("settingsPage")), m_container(container), m_links(std::move(links))
{
    // Parented at once, so that the sections find the catalogue while they are built.
    auto *body = new QWidget(this);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    setBody(new CenteredScrollLayout(body, nullptr, 460, QMargins(16, 16, 16, 32)));

    // The mode is read before the first build(), which would otherwise go by the default of false
    // and show the server sections for a local vault.
    m_localMode = readLocalMode();
    build();
    // The sections follow the vault in use (a migration or a switch to server mode replaces it
    // while the page is open).
    m_storeSubscription = m_container.listen(vaultStoreProvider, [this](const auto &) {
        // The provider can report a change that leaves the mode as it was; the sections then stay,
        // with whatever the user has begun in them. When the two values differ, flipping the
        // stored one gives the new one: from server (false) to local (true), for example.
        if (readLocalMode() != m_localMode) {
            m_localMode = !m_localMode;
            build();
        }
    });
    bindLocalizations(this, [this](const AppLocalizations &l) { bar()->setTexts(l.settingsTitle(), l.commonBack()); });
}

SettingsPage *SettingsPage::open(QWidget *host, ProviderContainer &container, SettingsPageLinks links)
{
    return openOver<SettingsPage>(host, container, std::move(links));
}

// The mode is derived from the store itself: one that offers no server actions counts as local.
bool SettingsPage::readLocalMode() const
{
    return !m_container.read(vaultStoreProvider).serverActions();
}

void SettingsPage::build()
{
    // Deleting the container takes all its sections with it and removes it from m_column, so the
    // new one does not end up below the old. On the first call the pointer is null and the delete
    // does nothing. Pointers to the earlier sections are invalid after this line.
    delete m_sections;
    m_sections = new QWidget(m_column->parentWidget());
    m_sections->setObjectName(QStringLiteral("sections"));
    // addLink() and addCard() reach this layout through m_sections->layout(), so it must be
    // installed before either is called.
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(kSectionGap);
    m_column->addWidget(m_sections);
    ProviderContainer &c = m_container;
    const SettingsPageLinks &links = m_links;
    using L = AppLocalizations;

    // The order of the calls from here on is the order of the sections on the page.
    if (!m_localMode)
        sections->addWidget(new ServerSection(c, m_sections));
    sections->addWidget(new AppearanceSection(c, m_sections));
    sections->addWidget(new LanguageSection(c, m_sections));
    addLink(QStringLiteral("legalSection"), QStringLiteral("shield-check"), QStringLiteral("shield-check"),
            links.privacyPolicy,
            {&L::privacyPolicyLegalSectionTitle, &L::privacyPolicySettingsTileTitle,
             &L::privacyPolicySettingsTileSubtitle});
    sections->addWidget(new TraySection(c, m_sections));
    // A section added this way disappears completely when its builder is empty, whereas a link
    // section is created even when its opener is.
    addCard(QStringLiteral("remoteControlAppsSection"), QStringLiteral("computer"), links.remoteControlApps,
            &L::settingsAppsSection);
    addLink(QStringLiteral("otherVaultsSection"), QStringLiteral("swap"), QStringLiteral("lock-open"),
            links.thirdPartyVaults, {&L::thirdPartyPageTitle, &L::thirdPartyPageTitle, &L::thirdPartyPageSubtitle});
    addLink(QStringLiteral("healthSection"), QStringLiteral("shield"), QStringLiteral("shield"), links.passwordHealth,
            {&L::healthSettingsTitle, &L::healthSettingsTitle, &L::healthSettingsSubtitle});
    // Profiles filter the server vault; the local vault page has no switcher to choose one.
    if (!m_localMode) {
        addLink(QStringLiteral("profilesSection"), QStringLiteral("people"), QStringLiteral("person"), links.profiles,
                {&L::profilesSettingsTitle, &L::profilesSettingsTitle, &L::profilesSettingsSubtitle});
    }
    addLink(QStringLiteral("statisticsSection"), QStringLiteral("bar-chart"), QStringLiteral("bar-chart"),
            links.statistics, {&L::statsSettingsTitle, &L::statsSettingsTitle, &L::statsSettingsSubtitle});
    addLink(QStringLiteral("auditLogSection"), QStringLiteral("receipt"), QStringLiteral("receipt"), links.auditLog,
            {&L::auditLogSettingsTitle, &L::auditLogSettingsTitle, &L::auditLogSettingsSubtitle});
    // Emergency access, devices and the secrets manager work through the server account.
    if (!m_localMode) {
        addLink(
            QStringLiteral("emergencyAccessSection"), QStringLiteral("people"), QStringLiteral("shield"),
            links.emergencyAccess,
            {&L::emergencyAccessSettingsTitle, &L::emergencyAccessSettingsTitle, &L::emergencyAccessSettingsSubtitle});
        addLink(QStringLiteral("devicesSection"), QStringLiteral("devices"), QStringLiteral("devices"), links.devices,
                {&L::devicesSettingsTitle, &L::devicesSettingsTitle, &L::devicesSettingsSubtitle});
        addLink(QStringLiteral("secretsManagerSection"), QStringLiteral("terminal"), QStringLiteral("terminal"),
                links.secretsManager, {&L::secretsManagerTitle, &L::secretsManagerTitle, &L::secretsManagerSubtitle});
    }
    // These cards open with a row of the same title and icon: a header would only say it again.
    addCard(QStringLiteral("emailAliasSection"), QStringLiteral("at-sign"), links.emailAlias, nullptr);
    addCard(QStringLiteral("passkeysSection"), QStringLiteral("fingerprint"), links.passkeys, nullptr);
    sections->addWidget(new ExportSection(c, m_sections));
    addLink(QStringLiteral("importSection"), QStringLiteral("upload"), QStringLiteral("table"), links.csvImport,
            {&L::csvImportSectionTitle, &L::csvImportTileTitle, &L::csvImportTileSubtitle});
    // The sections that change the mode close the page from outside: a new mode rebuilds the
    // sections and takes them away.
    QPointer<SettingsPage> self(this);
    // The lambda holds a QPointer, which becomes null when the page is destroyed. A section can
    // therefore call it after its work has already taken the page away, and nothing happens.
    const auto closePage = [self] {
        if (self)
            self->dismiss();
    };
    // The counterpart of the ServerSection at the top: since both go by m_localMode, one build
    // shows exactly one of the two.
    if (m_localMode)
        sections->addWidget(new LocalVaultSection(c, links.cloudBackup, this, closePage, m_sections));
    sections->addWidget(new ResetSection(c, closePage, m_sections));
    // The stretch takes the spare height, so that a short list stays at the top instead of
    // spreading out.
    sections->addStretch();
}

// The opener is handed on without a test, empty or not. The page goes along as well as the parent,
// since an opener needs a host to open its page over.
void SettingsPage::addLink(const QString &objectName, const QString &headerIcon, const QString &rowIcon,
                           const SettingsPageLinks::Opener &opener, LinkSection::Texts texts)
{
    m_sections->layout()->addWidget(
        new LinkSection(objectName, headerIcon, rowIcon, texts, m_container, opener, this, m_sections));
}

void SettingsPage::addCard(const QString &objectName, const QString &icon,
                           const SettingsPageLinks::CardBuilder &builder, CatalogueText title)
{
    // Leaving before the section is created avoids an empty card with a gap around it.
    if (!builder)
        return;
    // A null title must not reach the constructor that takes one, because that constructor calls
    // it for the header's text.
    auto *section = title ? new SettingsSection(icon, objectName, title, m_sections)
                          : new SettingsSection(icon, objectName, m_sections);
    // The section comes first because the builder needs its card as the parent of the widget it
    // returns.
    section->card()->addRow(builder(m_container, section->card()));
    // The title is a pointer to a member function and counts as true when it is set, so a null one
    // hides the header, icon included.
    section->header()->setVisible(title);
    m_sections->layout()->addWidget(section);
}
