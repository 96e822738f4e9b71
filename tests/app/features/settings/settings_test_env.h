#pragma once

#include "app/features/import/import_test_env.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/server_config/data/connectivity_repository.h"
#include "features/settings/presentation/settings_page.h"
#include "features/tray/domain/tray_service.h"
#include "platform/keychain/secret_service_keychain.h"
#include "shell/default_settings_page_links.h"
#include "support/fake_connectivity_repository.h"
#include "support/fake_lan_discovery.h"
#include "support/fake_tray_icon.h"
#include "support/fake_url_opener.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_storage.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

// The settings page over a throwaway settings store (whose keychain the features' own entries
// share) and throwaway data, cache and runtime directories, in the vault mode given (none: no mode
// stored), with a server vault whose `decrypted` items are in the state and `encrypted` items
// only listed; the LAN, the tray, the URL opener, the connectivity test and the export's save
// dialog are fakes.
struct SettingsTestEnv
{
    TestStorage store;
    QTemporaryDir dataHome;
    FakeLanDiscovery lan;
    std::shared_ptr<DecryptingServerVault> repo = std::make_shared<DecryptingServerVault>();
    std::shared_ptr<DbCryptoService> dbCrypto = std::make_shared<DbCryptoService>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeConnectivityRepository> connectivity = std::make_shared<FakeConnectivityRepository>();
    std::shared_ptr<ScriptedExportDialog> saveDialog = std::make_shared<ScriptedExportDialog>();
    FakeTrayIcon *trayIcon = nullptr;
    // Whether the fake desktop has a tray host; read when the tray is first used.
    bool trayAvailable = true;
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    QWidget *host = nullptr;

    explicit SettingsTestEnv(std::optional<QString> mode, const QList<VaultItem> &decrypted = {},
                             const QList<VaultItem> &encrypted = {}, std::vector<Override> extra = {})
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        qputenv("XDG_CACHE_HOME", dataHome.filePath(QStringLiteral("cache")).toUtf8());
        QDir(dataHome.path()).mkpath(QStringLiteral("run"));
        qputenv("XDG_RUNTIME_DIR", dataHome.filePath(QStringLiteral("run")).toUtf8());
        if (mode)
            store.setSetting(QStringLiteral("vault_mode"), *mode);
        QList<VaultItemShell> shells;
        for (const VaultItem &item : decrypted + encrypted)
            shells.append(VaultItemShell::fromItem(item));
        for (const VaultItem &item : encrypted)
            repo->decryptable.insert(item.id, item);
        auto crypto = dbCrypto;
        for (const Override &o : lan.overrides())
            extra.push_back(o);
        extra.push_back(serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)));
        extra.push_back(clipboardProvider.overrideWithValue(std::make_shared<FakeClipboard>()));
        extra.push_back(vaultCacheServiceProvider.overrideWith(
            [crypto](Ref &) { return std::make_shared<VaultCacheService>(*crypto); }));
        extra.push_back(seededServerVaultNotifier(
            ServerVaultStateLoaded(shells, {}, {}, false, 0, nullptr).withFullItems(decrypted)));
        extra.push_back(urlOpenerProvider.overrideWithValue(opener));
        extra.push_back(keychainProvider.overrideWithValue(store.keychain));
        extra.push_back(dbCryptoServiceProvider.overrideWithValue(dbCrypto));
        extra.push_back(connectivityRepositoryProvider.overrideWithValue(connectivity));
        extra.push_back(exportSaveDialogProvider.overrideWithValue(saveDialog));
        extra.push_back(trayServiceProvider.overrideWith([this](Ref &ref) {
            auto fake = std::make_unique<FakeTrayIcon>(trayAvailable);
            trayIcon = fake.get();
            return makeTrayService(ref, std::move(fake));
        }));
        container = store.container(std::move(extra));
        new LocalizationScope(&root, QStringLiteral("en"));
        host = new QWidget(&root);
        root.resize(700, 900);
        host->resize(700, 900);
        root.show();
    }
    ~SettingsTestEnv()
    {
        delete host;
        container.reset();
    }

    // Opens the page once the vault mode has been read.
    SettingsPage *open(SettingsPageLinks links = defaultSettingsPageLinks())
    {
        awaitTask(container->future(vaultModeProvider));
        return SettingsPage::open(host, *container, std::move(links));
    }

    // The text of the snack bar once one is shown ("" when none comes).
    QString snack(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!root.findChild<SnackBar *>() && !deadline.hasExpired())
            QTest::qWait(10);
        const SnackBar *bar = root.findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }

    // The open dialog titled `title`, once one is shown.
    QDialog *dialog(const QString &title)
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            for (QDialog *d : root.findChildren<QDialog *>()) {
                if (d->isVisible() && d->windowTitle() == title)
                    return d;
            }
            QTest::qWait(10);
        }
        return nullptr;
    }
    // Answers the dialog titled `title` with its confirming button, or with cancel.
    bool answer(const QString &title, bool confirm)
    {
        QDialog *d = dialog(title);
        if (!d)
            return false;
        d->findChild<QPushButton *>(confirm ? QStringLiteral("confirm") : QStringLiteral("cancel"))->click();
        return true;
    }
};

// The names of the page's sections from the top.
inline QStringList sectionNames(SettingsPage *page)
{
    QStringList names;
    QWidget *sections = page->findChild<QWidget *>(QStringLiteral("sections"));
    for (QObject *child : sections->children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->objectName().isEmpty())
            names << w->objectName();
    }
    return names;
}
