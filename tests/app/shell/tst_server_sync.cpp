// How many times the whole vault is fetched, counted where the server sees it, while a user signs
// in, looks at the vault page, presses Sync and saves.

#include "core/crypto/vault_crypto_service.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/domain/vault_store.h"
#include "support/await_task.h"
#include "support/signed_in_app.h"
#include "test_main/olvarin_test.h"

#include <QToolButton>
#include <QtTest>

namespace {

const QString kSync = QStringLiteral("/api/sync");

bool isLoaded(SignedInApp &app)
{
    return std::holds_alternative<ServerVaultStateLoaded>(app.container->read(serverVaultNotifierProvider));
}

bool isLoading(SignedInApp &app)
{
    return std::holds_alternative<ServerVaultStateLoading>(app.container->read(serverVaultNotifierProvider));
}

QToolButton *syncButton(SignedInApp &app)
{
    auto *page = qobject_cast<VaultPage *>(app.router->screen());
    return page ? page->findChild<QToolButton *>(QStringLiteral("sync")) : nullptr;
}

} // namespace

class TestServerSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyOneSyncRunsAtATime()
    {
        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        // Each answer of the sync waits for the hold of its moment: every request asked for
        // meanwhile reaches the server while the first one is still unanswered.
        auto hold = std::make_shared<TestHttpHold>();
        server.addRoute("GET", kSync, [&](const TestHttpRequest &) {
            TestHttpResponse answer = TestHttpResponse::json(200, kEmptySync);
            answer.hold = hold;
            return answer;
        });
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        QTRY_COMPARE(app.router->route(), Route::Login);

        // Sign-in starts a sync, and the vault page its own once shown.
        QVERIFY(app.signInAccount());
        QTRY_COMPARE(app.router->route(), Route::Vault);
        QTRY_VERIFY(syncButton(app));
        QTest::qWait(200); // the page's first frame and the sync it asks for after it
        QVERIFY(isLoading(app));
        hold->release();
        QTRY_VERIFY(isLoaded(app));
        QCOMPARE(server.count("GET", kSync), 1);

        // The sync button, pressed twice while its sync runs.
        hold = std::make_shared<TestHttpHold>();
        syncButton(app)->click();
        QTRY_COMPARE(server.count("GET", kSync), 2);
        syncButton(app)->click();
        QTest::qWait(200);
        ServerVaultNotifier &vault = app.container->read(serverVaultNotifierProvider.notifier);
        hold->release();
        // A loaded vault stays loaded while it syncs: joining the running sync (no event has
        // been handled since the release, so it still runs) is how its end is seen.
        awaitTask(vault.sync());
        QVERIFY(isLoaded(app));
        QCOMPARE(server.count("GET", kSync), 2);

        // After a save, the next sync asks the server again.
        awaitTask(app.container->read(vaultStoreProvider).create(VaultItem{.name = QStringLiteral("Bank")}));
        QCOMPARE(server.count("POST", QStringLiteral("/api/ciphers")), 1);
        awaitTask(vault.sync());
        QCOMPARE(server.count("GET", kSync), 3);
        QVERIFY(isLoaded(app));

        // A lock while syncs wait for one answer: none of them publishes.
        hold = std::make_shared<TestHttpHold>();
        auto first = vault.sync();
        auto joined = vault.sync();
        QTRY_COMPARE(server.count("GET", kSync), 4);
        app.container->read(lockNotifierProvider.notifier).lock();
        QTRY_COMPARE(app.router->route(), Route::LockScreen);
        hold->release();
        awaitTask(std::move(joined));
        awaitTask(std::move(first));
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(app.container->read(serverVaultNotifierProvider)));
        QCOMPARE(server.count("GET", kSync), 4);
    }
};

OLVARIN_TEST(TestServerSync)
#include "tst_server_sync.moc"
