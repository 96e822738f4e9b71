#include "shell/feature_wiring.h"

#include "features/auth/domain/remote_wipe_gate.h"
#include "features/devices/domain/devices_wiring.h"
#include "features/export/presentation/export_dialogs_wiring.h"
#include "features/import/presentation/import_dialogs_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/settings/presentation/erase_steps_wiring.h"
#include "features/local_vault/data/local_vault_wiring.h"
#include "features/local_vault/presentation/local_vault_dialogs_wiring.h"
#include "features/tray/presentation/tray_wiring.h"
#include "features/url_safety/presentation/url_safety_wiring.h"
#include "features/vault_modes/data/vault_modes_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "features/webauthn/presentation/passkey_dialogs_wiring.h"
#include "shell/app_reset_wiring.h"
#include "features/auth/domain/session_lock.h"
#include "features/auth/domain/account_vault.h"
#include "features/devices/domain/device_erase_steps.h"
#include "features/export/data/export_save_dialog.h"
#include "features/import/data/csv_file_source.h"
#include "features/import/data/third_party_prompts.h"
#include "features/favicon/data/favicon_cache_erasure.h"
#include "features/reprompt/domain/local_vault_password_check.h"
#include "features/settings/domain/app_reset_steps.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/local_vault/data/local_backup_dialogs.h"
#include "features/local_vault/data/local_vault_erasure.h"
#include "features/server_vault/data/offline_store_erasure.h"
#include "features/tray/domain/tray_service.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/vault_in_use.h"
#include "features/webauthn/domain/passkey_pin_prompt.h"
#include "support/await_task.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// A provider that a feature declares and the application layer supplies, and how to read it.
struct Seam
{
    const char *providerName;
    std::function<void(ProviderContainer &)> read;
};

template<typename P>
Seam seam(const char *providerName, const P &provider)
{
    return {providerName, [&provider](ProviderContainer &container) { container.read(provider); }};
}

const QList<Seam> &seams()
{
    static const QList<Seam> all{
        seam("sessionLockProvider", sessionLockProvider),
        seam("remoteWipeGateProvider", remoteWipeGateProvider),
        seam("accountVaultProvider", accountVaultProvider),
        seam("localVaultPasswordCheckProvider", localVaultPasswordCheckProvider),
        seam("vaultStoreProvider", vaultStoreProvider),
        seam("exportSaveDialogProvider", exportSaveDialogProvider),
        seam("csvFileSourceProvider", csvFileSourceProvider),
        seam("thirdPartyPromptsProvider", thirdPartyPromptsProvider),
        seam("localBackupDialogsProvider", localBackupDialogsProvider),
        seam("passkeyPinPromptProvider", passkeyPinPromptProvider),
        seam("trayServiceProvider", trayServiceProvider),
        seam("deviceEraseStepsProvider", deviceEraseStepsProvider),
        seam("appResetStepsProvider", appResetStepsProvider),
    };
    return all;
}

// Whether the step is exactly that function.
template<typename Signature, typename Function>
bool isFunction(const std::function<Signature> &step, Function *function)
{
    Function *const *held = step.template target<Function *>();
    return held && *held == function;
}

// Every piece of the wiring that the features and the shell keep, by name.
const QList<std::pair<const char *, std::vector<Override> (*)()>> &wiringPieces()
{
    static const QList<std::pair<const char *, std::vector<Override> (*)()>> all{
        {"lockWiring", &lockWiring},
        {"devicesWiring", &devicesWiring},
        {"vaultWiring", &vaultWiring},
        {"vaultModesWiring", &vaultModesWiring},
        {"localVaultWiring", &localVaultWiring},
        {"eraseStepsWiring", &eraseStepsWiring},
        {"appResetWiring", &appResetWiring},
        {"urlSafetyWiring", &urlSafetyWiring},
        {"exportDialogsWiring", &exportDialogsWiring},
        {"importDialogsWiring", &importDialogsWiring},
        {"localVaultDialogsWiring", &localVaultDialogsWiring},
        {"passkeyDialogsWiring", &passkeyDialogsWiring},
        {"trayWiring", &trayWiring},
    };
    return all;
}

void addSeamRows()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < seams().size(); ++i)
        QTest::newRow(seams()[i].providerName) << i;
}

} // namespace

class TestFeatureWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without the application's wiring a seam names itself instead of handing out a stand-in
    // that would quietly do nothing.
    void unwiredSeamFailsByName_data() { addSeamRows(); }
    void unwiredSeamFailsByName()
    {
        QFETCH(int, index);
        const Seam &seam = seams()[index];
        TestStorage store;
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        try {
            seam.read(container);
            QFAIL("read without the wiring gave an instance");
        } catch (const std::logic_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QString::fromLatin1(seam.providerName)
                         + QStringLiteral(" is not wired: the application root overrides it"));
        }
    }

    // The application's wiring supplies every seam.
    void wiredSeamProvides_data() { addSeamRows(); }
    void wiredSeamProvides()
    {
        QFETCH(int, index);
        TestStorage store;
        const auto container = store.container();
        seams()[index].read(*container);
    }

    // The application's list holds every piece, and fills each seam once: a piece left out
    // would leave its seams failing as unwired, and a seam filled twice would make the order
    // of the list decide which implementation the application gets.
    void applicationListHoldsEveryPieceOnce_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < wiringPieces().size(); ++i)
            QTest::newRow(wiringPieces()[i].first) << i;
    }
    void applicationListHoldsEveryPieceOnce()
    {
        QFETCH(int, index);
        const std::vector<Override> piece = wiringPieces()[index].second();
        QVERIFY(!piece.empty());
        const std::vector<Override> all = featureWiring();
        for (const Override &override : piece) {
            const auto filled = std::count_if(all.begin(), all.end(),
                                              [&](const Override &o) { return o.provider == override.provider; });
            QCOMPARE(filled, 1);
        }
    }

    // Nothing but the pieces: a seam wired in the list itself would be missed by the programs
    // that take the pieces they need.
    void applicationListIsThePieces()
    {
        size_t inPieces = 0;
        for (const auto &[name, piece] : wiringPieces())
            inPieces += piece().size();
        QCOMPARE(featureWiring().size(), inPieces);
    }

    // The URL-safety marks have a default that marks nothing; the application's list replaces it.
    void urlSafetyMarksComeFromTheReport()
    {
        TestStorage store;
        const auto container = store.container();
        QVERIFY(!dynamic_cast<const NoUrlSafetyMarks *>(&container->read(urlSafetyMarksProvider)));
    }

    // The erasure reaches every feature above it that keeps something on the device, in the
    // order it ran before the features listed their own steps; so does the reset around it.
    void wiringListsEveryFeaturesStep()
    {
        TestStorage store;
        const auto container = store.container();
        const DeviceEraseSteps &erase = container->read(deviceEraseStepsProvider);
        QCOMPARE(erase.dropKeys.size(), size_t(1));
        QVERIFY(isFunction(erase.dropKeys[0], &lockVaultForErasure));
        QCOMPARE(erase.deleteDatabases.size(), size_t(2));
        QVERIFY(isFunction(erase.deleteDatabases[0], &deleteLocalVaultFiles));
        QVERIFY(isFunction(erase.deleteDatabases[1], &deleteOfflineStoreFiles));
        QCOMPARE(erase.deleteCaches.size(), size_t(1));
        QVERIFY(isFunction(erase.deleteCaches[0], &deleteFaviconCache));

        const AppResetSteps &reset = container->read(appResetStepsProvider);
        QCOMPARE(reset.lockFirst.size(), size_t(2)); // the vault in use, the tray
        // The vault mode, the server configuration, the sign-in, the cloud accounts, the KeePass
        // source and the import sources' connections.
        QCOMPARE(reset.readAgain.size(), size_t(6));
    }

    // The one vault that the editor, import, export, health and statistics see follows the
    // stored mode, and a change of mode gives a new store while the old one still works.
    void vaultStoreFollowsTheMode()
    {
        TestStorage store;
        const auto container = store.container();
        awaitTask(container->future(vaultModeProvider));
        QVERIFY(container->read(vaultStoreProvider).serverActions()); // no mode chosen yet
        const std::shared_ptr<VaultStore> server = container->read(vaultStoreProvider).shared_from_this();

        awaitTask(store.storage->saveVaultMode(vaultModeText(VaultMode::Local)));
        container->invalidate(vaultModeProvider);
        awaitTask(container->future(vaultModeProvider));
        QVERIFY(!container->read(vaultStoreProvider).serverActions());
        QVERIFY(server->serverActions());
        QVERIFY(!server->isLoaded());

        awaitTask(store.storage->saveVaultMode(vaultModeText(VaultMode::Server)));
        container->invalidate(vaultModeProvider);
        awaitTask(container->future(vaultModeProvider));
        QVERIFY(container->read(vaultStoreProvider).serverActions());
    }

    // The page's watch moves to the vault of the new mode and tells the page, and then hears
    // the new vault's changes: the server vault before it is unlocked is "initial", the locked
    // local vault has no value.
    void pageFollowsTheMode()
    {
        TestStorage store;
        const auto container = store.container();
        awaitTask(container->future(vaultModeProvider));
        QObject page;
        int told = 0;
        const VaultStoreWatch watch(*container, &page, [&told] { ++told; });
        const auto status = [&] { return container->read(vaultStoreProvider).listing(VaultFilter()).status; };
        QCOMPARE(status(), VaultPageView::Status::Initial);
        QVERIFY(container->read(vaultStoreProvider).serverActions());
        QVERIFY(!container->read(vaultStoreProvider).paging());

        awaitTask(store.storage->saveVaultMode(vaultModeText(VaultMode::Local)));
        container->invalidate(vaultModeProvider);
        awaitTask(container->future(vaultModeProvider));
        QVERIFY(told > 0);
        QCOMPARE(status(), VaultPageView::Status::NoValue);
        QVERIFY(!container->read(vaultStoreProvider).serverActions());
        QVERIFY(container->read(vaultStoreProvider).paging());
        told = 0;
        Q_EMIT container->read(vaultStoreProvider).changed();
        QCOMPARE(told, 1);

        told = 0;
        awaitTask(store.storage->saveVaultMode(vaultModeText(VaultMode::Server)));
        container->invalidate(vaultModeProvider);
        awaitTask(container->future(vaultModeProvider));
        QVERIFY(told > 0);
        QCOMPARE(status(), VaultPageView::Status::Initial);
        told = 0;
        Q_EMIT container->read(vaultStoreProvider).changed();
        QCOMPARE(told, 1);
    }
};

OLVARIN_TEST(TestFeatureWiring)
#include "tst_feature_wiring.moc"
