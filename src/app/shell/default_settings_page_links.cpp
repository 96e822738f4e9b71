/*
 * Fills a SettingsPageLinks with small lambdas that lead to the pages and cards of other features,
 * so that the settings page reaches them through the struct alone. Filling it builds no page or
 * card: a lambda does its work when called, with the host or parent and the container it is handed
 * then. The links come in two shapes: one opens a page over a host and returns nothing, the other
 * creates a widget and returns it for the caller to place.
 */
#include "shell/default_settings_page_links.h"

#include "features/audit_log/presentation/audit_log_page.h"
#include "features/cloud_backup/presentation/cloud_backup_page.h"
#include "features/devices/presentation/devices_page.h"
#include "features/email_alias/presentation/email_alias_settings_tile.h"
#include "features/emergency_access/presentation/emergency_access_page.h"
#include "features/import/presentation/csv_import_page.h"
#include "features/import/presentation/third_party_vault_page.h"
#include "features/password_health/presentation/password_health_page.h"
#include "features/secrets_manager/presentation/secrets_manager_page.h"
#include "features/server_vault/presentation/vault_profile_folders.h"
#include "features/settings/presentation/privacy_policy_page.h"
#include "features/settings/presentation/remote_control_apps_card.h"
#include "features/vault/presentation/vault_statistics_page.h"
#include "features/webauthn/presentation/passkey_settings_tile.h"

SettingsPageLinks defaultSettingsPageLinks()
{
    // The lambdas capture nothing, so the struct can be copied and outlive this call without
    // holding a dangling reference.
    SettingsPageLinks links;
    links.privacyPolicy = [](QWidget *host, ProviderContainer &c) { PrivacyPolicyPage::open(host, c); };
    links.passwordHealth = [](QWidget *host, ProviderContainer &c) { PasswordHealthPage::open(host, c); };
    links.auditLog = [](QWidget *host, ProviderContainer &c) { AuditLogPage::open(host, c); };
    links.emergencyAccess = [](QWidget *host, ProviderContainer &c) { EmergencyAccessPage::open(host, c); };
    links.csvImport = [](QWidget *host, ProviderContainer &c) { CsvImportPage::open(host, c); };
    links.cloudBackup = [](QWidget *host, ProviderContainer &c) { CloudBackupPage::open(host, c); };

    links.thirdPartyVaults = [](QWidget *host, ProviderContainer &c) { ThirdPartyVaultPage::open(host, c); };
    links.profiles = [](QWidget *host, ProviderContainer &c) { openVaultProfiles(host, c); };
    links.statistics = [](QWidget *host, ProviderContainer &c) { VaultStatisticsPage::open(host, c); };
    links.devices = [](QWidget *host, ProviderContainer &c) { DevicesPage::open(host, c); };
    links.secretsManager = [](QWidget *host, ProviderContainer &c) { SecretsManagerPage::open(host, c); };
    // The arguments turn round here, container first and parent second, and the card comes back as
    // a plain QWidget, so the caller needs no knowledge of its class.
    links.remoteControlApps = [](ProviderContainer &c, QWidget *parent) -> QWidget * {
        return new RemoteControlAppsCard(c, parent);
    };
    links.emailAlias = [](ProviderContainer &c, QWidget *parent) -> QWidget * {
        return new EmailAliasSettingsTile(c, parent);
    };
    links.passkeys = [](ProviderContainer &c, QWidget *parent) -> QWidget * {
        return new PasskeySettingsTile(c, parent);
    };

    return links;
}
