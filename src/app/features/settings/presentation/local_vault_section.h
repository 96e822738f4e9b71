#pragma once

#include "features/settings/presentation/settings_page_links.h"
#include "features/settings/presentation/settings_widgets.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

// "Local vault": backs the local vault's database up to a file and restores it from one (after
// a confirmation; the vault is locked afterwards, so that it is opened again from the restored
// file), leads to cloud backup, migrates the vault to a server, and switches to server mode.
// Outcomes are shown on the window: a restore or a migration replaces the page below.
class LocalVaultSection : public SettingsSection
{
    Q_OBJECT
public:
    // `closePage` closes the settings page once the application has left local vault mode; the
    // section itself is gone by then. Dialogs open over `host`, which outlives the section.
    LocalVaultSection(ProviderContainer &container, SettingsPageLinks::Opener cloudBackup, QWidget *host,
                      std::function<void()> closePage, QWidget *parent = nullptr);

    SettingsLinkRow *backupRow() const { return m_backup; }
    SettingsLinkRow *restoreRow() const { return m_restore; }
    SettingsLinkRow *cloudBackupRow() const { return m_cloudBackup; }
    SettingsLinkRow *migrateRow() const { return m_migrate; }
    SettingsLinkRow *switchRow() const { return m_switch; }

private:
    QCoro::Task<> backup();
    void confirmRestore();
    QCoro::Task<> restore();
    QCoro::Task<> migrate();
    QCoro::Task<> switchToServer();

    ProviderContainer &m_container;
    QPointer<QWidget> m_host;
    std::function<void()> m_closePage;
    SettingsLinkRow *m_backup;
    SettingsLinkRow *m_restore;
    SettingsLinkRow *m_cloudBackup;
    SettingsLinkRow *m_migrate;
    SettingsLinkRow *m_switch;
};
