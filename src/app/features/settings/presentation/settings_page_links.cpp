#include "features/settings/presentation/settings_page_links.h"

#include "core/widgets/overlay_page.h"
#include "features/audit_log/presentation/audit_log_page.h"
#include "features/emergency_access/presentation/emergency_access_page.h"
#include "features/import/presentation/csv_import_page.h"
#include "features/password_health/presentation/password_health_page.h"
#include "features/settings/presentation/privacy_policy_page.h"

#include <QVBoxLayout>

namespace {

// The emergency access page is a plain screen with a back request: it is shown over the
// settings page like the others.
void openEmergencyAccess(QWidget *host, ProviderContainer &container)
{
    auto *overlay = new OverlayPage(host);
    overlay->setObjectName(QStringLiteral("emergencyAccessOverlay"));
    auto *layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new EmergencyAccessPage(container, overlay);
    layout->addWidget(page);
    QObject::connect(page, &EmergencyAccessPage::closeRequested, overlay, &OverlayPage::dismiss);
    overlay->open();
}

} // namespace

SettingsPageLinks defaultSettingsPageLinks()
{
    SettingsPageLinks links;
    links.privacyPolicy = [](QWidget *host, ProviderContainer &c) { PrivacyPolicyPage::open(host, c); };
    links.passwordHealth = [](QWidget *host, ProviderContainer &c) { PasswordHealthPage::open(host, c); };
    links.auditLog = [](QWidget *host, ProviderContainer &c) { AuditLogPage::open(host, c); };
    links.emergencyAccess = openEmergencyAccess;
    links.csvImport = [](QWidget *host, ProviderContainer &c) { CsvImportPage::open(host, c); };

    // Still to come from their features; their rows are shown disabled until then, and the
    // sections of the empty card builders are left out:
    //   links.thirdPartyVaults  import from other password managers
    //   links.profiles          profile management
    //   links.statistics        vault statistics
    //   links.devices           devices and remote wipe
    //   links.secretsManager    secrets manager
    //   links.cloudBackup       cloud backup
    //   links.remoteControlApps installed remote-control applications and their paths
    //   links.emailAlias        e-mail alias settings card
    //   links.passkeys          passkey settings card
    return links;
}
