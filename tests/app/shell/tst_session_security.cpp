// What a signed-in session leaves behind once it ends, and what reaches which server, tested the
// way a user drives the application: the login page, the vault page, the router.

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/network/http_exception.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "core/widgets/snack_bar.h"
#include "features/audit_log/domain/audit_log_notifier.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/devices/domain/devices_notifier.h"
#include "features/emergency_access/domain/emergency_access_notifier.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/server_vault/data/server_vault_decrypting.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/data/server_vault_syncing.h"
#include "features/server_vault/data/server_vault_writing.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/vault_store.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"
#include "features/webauthn/domain/passkey_list_notifier.h"
#include "support/await_task.h"
#include "support/signed_in_app.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QJsonArray>
#include <QtTest>

namespace {

// Searches the whole widget tree below `root` and returns the first dialog that is on screen,
// skipping closed ones that have not been deleted yet. The result is null when none is open, so
// callers check it before use.
QDialog *visibleDialog(QWidget *root)
{
    for (QDialog *d : root->findChildren<QDialog *>()) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

// The empty result covers two cases, a state that has no value yet and a value that is some other
// auth state. That makes it usable as a polling condition: the tests wait until it holds a value
// and then compare the code.
std::optional<AuthStateError> authError(SignedInApp &app)
{
    const AsyncValue<AuthState> state = app.container->read(authNotifierProvider);
    if (!state.hasValue())
        return std::nullopt;
    // `state` is a local copy, so the error is copied out too; a pointer into it would dangle
    // after the return.
    if (const auto *error = std::get_if<AuthStateError>(&state.value()))
        return *error;
    return std::nullopt;
}

// Collects the text of every snack bar in the tree, visible or not, so callers look for one
// message with `contains` instead of comparing the whole list.
QStringList snackTexts(QWidget *root)
{
    QStringList texts;
    for (SnackBar *bar : root->findChildren<SnackBar *>())
        texts << bar->text();
    return texts;
}

// An empty answer whose Location header is the full `url`. Callers pass another server's base URL,
// so a client that follows it leaves the first server.
TestHttpResponse movedTo(int status, const QString &url)
{
    TestHttpResponse moved = TestHttpResponse::empty(status);
    moved.headers.append({"Location", url.toUtf8()});
    return moved;
}

// Signs the account in through the login page and waits for the vault page and its keys.
bool signInToTheVault(SignedInApp &app)
{
    // The login page has to be on screen before anything is typed into it. The `||` keeps the
    // order: when the wait times out, `signInAccount()` is not called at all.
    if (!QTest::qWaitFor([&] { return app.router->route() == Route::Login; }, 10000) || !app.signInAccount())
        return false;
    // Route, keys and item list are three separate pieces of state, so all three are awaited. A
    // test that went on after the route change alone could meet a locked crypto service or a vault
    // still loading.
    return QTest::qWaitFor(
        [&] {
            return app.router->route() == Route::Vault && app.container->read(vaultCryptoServiceProvider).isUnlocked()
                   && std::holds_alternative<ServerVaultStateLoaded>(app.container->read(serverVaultNotifierProvider));
        },
        20000);
}

// The vault page's "Sign out", confirmed.
bool logOutFromTheVaultPage(SignedInApp &app)
{
    // The cast gives null when another screen is showing, and the helper then fails instead of
    // calling into the wrong widget.
    auto *page = qobject_cast<VaultPage *>(app.router->screen());
    if (!page)
        return false;
    // The dialog is looked for directly after this call, without waiting, so `confirmLogout()` has
    // to show it and return rather than block until it is answered.
    page->sidebar()->confirmLogout();
    QDialog *dialog = visibleDialog(app.root.get());
    if (!dialog)
        return false;
    // The button is found by its object name, which does not change with the interface language.
    dialog->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
    // The login page marks the end of the sign-out. Callers check keys, tokens and lists right
    // after this returns, so those have to be gone by the time the route changes.
    return QTest::qWaitFor([&] { return app.router->route() == Route::Login; }, 10000);
}

// What the account's own lists, which live for the whole process, fetch from the server: each
// answer names account A ("Alice") as long as the server answers for A.
struct AccountLists
{
    std::shared_ptr<TestHttpHold> hold; // holds the answers while set
    bool failing = false;               // the next account's refreshes fail

    // The handlers reach `hold` and `failing` through `this`. Changing either one later therefore
    // affects the next request without adding the routes again, and the object has to stay where
    // it is while requests can arrive.
    void serve(FakeVaultServer &server)
    {
        // Each route keeps its own copy of this lambda, but all copies point to the same object.
        // With `failing` set, the body passed in is dropped and a 500 goes out in its place, so no
        // route can name Alice any more.
        const auto answer = [this](QJsonObject body) {
            TestHttpResponse response = failing ? TestHttpResponse::json(500, R"({"message":"down"})")
                                                : TestHttpResponse::json(QJsonDocument(body));
            // The response takes its own share of the hold. Resetting `lists.hold` later changes
            // only answers built after that, not one that is already waiting.
            response.hold = hold;
            return response;
        };
        // Carries two marks that `showsAlice` looks for, the name in "Alice's laptop" and the
        // address 203.0.113.7.
        server.addRoute("GET", QStringLiteral("/api/devices"), [answer](const TestHttpRequest &) {
            return answer({{"data", QJsonArray{QJsonObject{{"id", "d1"},
                                                           {"name", "Alice's laptop"},
                                                           {"type", 10},
                                                           {"deviceIdentifier", "ident-d1"},
                                                           {"lastSeenAt", "2024-03-07T09:05:00Z"},
                                                           {"lastIpAddress", "203.0.113.7"}}}}});
        });
        // The entry sits two levels down, in `data.items`, and its `detail` is the one text that
        // `shownIn` reads from it.
        server.addRoute("GET", QStringLiteral("/api/audit"), [answer](const TestHttpRequest &) {
            const QJsonObject entry{{"id", "e1"},
                                    {"action", "auth.login"},
                                    {"detail", "Alice signed in from 203.0.113.7"},
                                    {"timestamp", "2026-03-01T10:15:30Z"}};
            return answer({{"success", true}, {"data", QJsonObject{{"items", QJsonArray{entry}}, {"totalCount", 1}}}});
        });
        // This answer spells its keys with capitals, `Data` and `GranteeName`, unlike the other
        // three routes.
        server.addRoute("GET", QStringLiteral("/api/emergency-access"), [answer](const TestHttpRequest &) {
            return answer({{"Data", QJsonArray{QJsonObject{{"Id", "c1"},
                                                           {"GranteeName", "Alice's brother"},
                                                           {"GranteeEmail", "alice.brother@example.com"},
                                                           {"AccessType", 0},
                                                           {"WaitTimeDays", 7},
                                                           {"Status", 2}}}}});
        });
        // One credential yields two texts in `shownIn`: its name, and "1 passkeys" from the count.
        server.addRoute("GET", QStringLiteral("/api/webauthn/credentials"), [answer](const TestHttpRequest &) {
            return answer({{"success", true},
                           {"data", QJsonObject{{"credentials",
                                                 QJsonArray{QJsonObject{{"id", "k1"},
                                                                        {"name", "Alice's key"},
                                                                        {"createdAt", "2025-01-01T00:00:00Z"}}}}}}});
        });
    }
};

// Refreshes the list as its page does; a failure stays in the list's state.
QCoro::Task<> refreshList(ProviderContainer &container, QString list)
{
    // `list` is a by-value parameter because this is a coroutine: it may still be suspended after
    // the caller's string is gone. `container` is a reference and has to outlive the task. Any
    // name other than the three compared here refreshes the passkeys.
    if (list == QLatin1String("devices"))
        co_await container.read(devicesNotifierProvider.notifier).refresh();
    else if (list == QLatin1String("audit log"))
        co_await container.read(auditLogProvider.notifier).refresh();
    else if (list == QLatin1String("emergency contacts"))
        co_await container.read(emergencyAccessProvider.notifier).refresh();
    else
        co_await container.read(passkeyListProvider.notifier).refresh();
}

// Every text of the list's state, and the count the passkeys' settings row shows.
QStringList shownIn(ProviderContainer &container, const QString &list)
{
    // A list without a value adds nothing, so an empty result means that nothing of the account is
    // left to show.
    QStringList shown;
    if (list == QLatin1String("devices")) {
        // The devices' state is read directly, while the other three lists are wrapped in an
        // `AsyncValue` and are asked for `hasValue()` first. A device without an address adds an
        // empty string, which matches none of the marks.
        for (const DeviceInfo &device : container.read(devicesNotifierProvider).devices)
            shown << device.name << device.lastIpAddress.value_or(QString());
    } else if (list == QLatin1String("audit log")) {
        // The state is held in the `if` initialiser, so the items stay alive while the loop walks
        // them.
        if (const AsyncValue<AuditLogPageData> log = container.read(auditLogProvider); log.hasValue()) {
            for (const AuditLogEntry &entry : log.value().items)
                shown << entry.detail.value_or(QString());
        }
    } else if (list == QLatin1String("emergency contacts")) {
        if (const AsyncValue<QList<EmergencyContact>> contacts = container.read(emergencyAccessProvider);
            contacts.hasValue()) {
            for (const EmergencyContact &contact : contacts.value())
                shown << contact.granteeName << contact.granteeEmail;
        }
    } else {
        if (const AsyncValue<QList<PasskeyCredential>> keys = container.read(passkeyListProvider); keys.hasValue()) {
            for (const PasskeyCredential &key : keys.value())
                shown << key.name;
        }
        // The notifier keeps this count apart from the list, so it could outlive an emptied list.
        // It is therefore read even when the list has no value; zero adds no text.
        if (const int count = container.read(passkeyListProvider.notifier).lastLoadedCount(); count > 0)
            shown << QStringLiteral("%1 passkeys").arg(count);
    }
    return shown;
}

// Looks for three marks of the first account: its name, its address range, and the passkey count.
// The count needs its own test because "1 passkeys" contains neither the name nor an address.
bool showsAlice(const QStringList &shown)
{
    for (const QString &text : shown) {
        if (text.contains(QLatin1String("Alice"), Qt::CaseInsensitive) || text.contains(QLatin1String("203.0.113."))
            || text.endsWith(QLatin1String(" passkeys")))
            return true;
    }
    return false;
}

} // namespace

// Each test builds its own data directory, servers and application, so no session carries over
// between tests. The application is declared after its servers and its directory and is thus
// destroyed before them. Servers and settings are set before `start()`, and a further `start()` on
// the same object plays a restart over the same stored data.
class TestSessionSecurity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one session to its end and checks each thing it held: keys, tokens, vault state, the
    // right to sync, and what a restart shows.
    void vaultPageLogOutEndsTheSession()
    {
        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        QVERIFY(signInToTheVault(app));
        // The same service object is asked after the sign-out, so the test sees the keys leave the
        // live instance and not a fresh one. The reference ends with this container and must not
        // be used after the second `start()`.
        VaultCryptoService &crypto = app.container->read(vaultCryptoServiceProvider);

        QVERIFY(logOutFromTheVaultPage(app));
        // Checked without waiting: a key still present at this moment would be in memory while the
        // login page is already showing.
        QVERIFY(!crypto.hasMasterKey());
        QVERIFY(!crypto.isUnlocked());
        // Both tokens matter. A refresh token left in storage could obtain a new access token
        // without the password.
        QVERIFY(!awaitTask(app.store.storage->getAccessToken()).has_value());
        QVERIFY(!awaitTask(app.store.storage->getRefreshToken()).has_value());
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(app.container->read(serverVaultNotifierProvider)));
        // The sidebar's Sync after a sign-out finds nobody to sync for.
        const int syncsBefore = server.count("GET", QStringLiteral("/api/sync"));
        // The sync is called on the syncing part itself, where the refusal arrives as a
        // `CodedException` that can be compared by code.
        try {
            awaitTask(app.container->read(serverVaultPartsProvider).syncing.sync());
            QFAIL("a sync after the sign-out succeeded");
        } catch (const CodedException &e) {
            QCOMPARE(e.code(), QStringLiteral("not_authenticated"));
        }
        // The unchanged count shows that the refusal came before any request, and not from the
        // server's answer.
        QCOMPARE(server.count("GET", QStringLiteral("/api/sync")), syncsBefore);

        // A restart shows the sign-in, not the lock screen of the old session.
        app.start();
        // Polled because the start settles its route asynchronously.
        QTRY_COMPARE(app.router->route(), Route::Login);
    }

    // The lists fetched through the account (its devices with their addresses, its audit log, its
    // emergency contacts, its passkeys) live for the whole process: the sign-out empties each, an
    // answer of the account that arrives after it fills nothing, and the next account never sees
    // them, not even when its own refresh fails.
    void signOutLeavesNoListOfTheAccount_data()
    {
        // Four lists, each in two variants, make eight rows. `list` is the name that `refreshList`
        // and `shownIn` branch on, so a spelling changed here has to change there too.
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("answeredLate");
        for (const char *list : {"devices", "audit log", "emergency contacts", "passkeys"}) {
            QTest::addRow("%s, loaded", list) << QString::fromLatin1(list) << false;
            QTest::addRow("%s, answered after the sign-out", list) << QString::fromLatin1(list) << true;
        }
    }
    void signOutLeavesNoListOfTheAccount()
    {
        QFETCH(QString, list);
        QFETCH(bool, answeredLate);
        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        AccountLists lists;
        lists.serve(server);
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        QVERIFY(signInToTheVault(app));
        ProviderContainer &container = *app.container;

        // Stays empty in the "loaded" rows. In the others it keeps the running refresh alive
        // across the sign-out, until it is awaited further down.
        std::optional<QCoro::Task<>> late;
        if (answeredLate) {
            // The hold has to be in place before the refresh starts, otherwise the answer could
            // arrive before the sign-out and the row would repeat the "loaded" case.
            lists.hold = std::make_shared<TestHttpHold>();
            const int before = server.requests().size();
            late.emplace(refreshList(container, list));
            // Waits until a request has reached the server, so the account signs out while its
            // answer is outstanding. Without this the request might not have been sent yet.
            QTRY_VERIFY(server.requests().size() > before);
        } else {
            awaitTask(refreshList(container, list));
            // Shows that the list did hold Alice's data. Without this check, an empty list after
            // the sign-out would say nothing about clearing.
            QVERIFY2(showsAlice(shownIn(container, list)), qPrintable(shownIn(container, list).join(", ")));
        }
        QVERIFY(logOutFromTheVaultPage(app));
        // The order matters: the refresh cannot finish while its answer is held, so the hold is
        // released first and the task awaited next. Only then has the late answer had its chance
        // to fill the list.
        if (late) {
            lists.hold->release();
            awaitTask(std::move(*late));
            lists.hold.reset();
        }
        // Meets both variants: a loaded list that had to be emptied, and a late answer that had to
        // be dropped.
        QVERIFY2(!showsAlice(shownIn(container, list)), qPrintable(shownIn(container, list).join(", ")));

        // The next account signs in; its refresh fails.
        lists.failing = true;
        // From here on the four list routes answer 500, so any mark of Alice found below must have
        // been kept from the first session.
        QVERIFY(signInToTheVault(app));
        awaitTask(refreshList(container, list));
        // A failed refresh may fall back to the last good value; this checks that no such value
        // crosses from one session to the next.
        QVERIFY2(!showsAlice(shownIn(container, list)), qPrintable(shownIn(container, list).join(", ")));
    }

    // A lock ends every decrypted copy: the server vault and the vault state answer nothing.
    void lockLeavesNothingDecrypted()
    {
        // Two decrypting paths are shown to work before the lock and to answer nothing after it,
        // using the same objects both times.
        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        QVERIFY(signInToTheVault(app));
        ServerVaultNotifier &vault = app.container->read(serverVaultNotifierProvider.notifier);
        VaultStore &store = app.container->read(vaultStoreProvider);
        // Created through the store while unlocked, so the server holds a real encrypted record
        // that can be decrypted again later.
        const VaultItem created = awaitTask(store.create(
            VaultItem{.name = QStringLiteral("Bank"), .login = LoginDetails{.password = QStringLiteral("hunter2")}}));
        // The next sync lists it, as a real server would.
        QJsonObject record = server.storedCiphers().value(created.id);
        // The stored records are looked up by id, and the sync answer needs the id inside the
        // record itself.
        record.insert("id", created.id);
        record.insert("revisionDate", "2024-09-01T00:00:00.000Z");
        record.insert("object", "cipherDetails");
        // The answer lists this one item and nothing else. It is set after the creation because
        // the record it contains does not exist earlier.
        server.setSyncAnswer(QJsonDocument(QJsonObject{{"object", "sync"},
                                                       {"profile", QJsonObject{}},
                                                       {"folders", QJsonArray{}},
                                                       {"collections", QJsonArray{}},
                                                       {"ciphers", QJsonArray{record}}})
                                 .toJson(QJsonDocument::Compact));
        awaitTask(vault.sync());
        // Both calls must succeed here, or their empty results after the lock would prove nothing.
        QVERIFY(awaitTask(vault.ensureFullyDecrypted(created.id)).has_value());
        ServerVaultDecrypting &decrypting = app.container->read(serverVaultPartsProvider).decrypting;
        QVERIFY(awaitTask(decrypting.decryptFull(created.id)).has_value());

        app.container->read(lockNotifierProvider.notifier).lock();
        // The checks below start once the lock screen is up, when the lock has taken effect.
        QTRY_COMPARE(app.router->route(), Route::LockScreen);
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(app.container->read(serverVaultNotifierProvider)));
        // The id is still valid and the item was decrypted a moment ago, so a copy left in a cache
        // would come back here.
        QVERIFY(!awaitTask(vault.ensureFullyDecrypted(created.id)).has_value());
        QVERIFY(!awaitTask(decrypting.decryptFull(created.id)).has_value());
        bool reported = false;
        // The batch is awaited to its end before `reported` is read, so a callback that comes late
        // is still counted. It also has to finish normally while locked instead of throwing.
        awaitTask(decrypting.backgroundDecryptBatch(
            {created.id}, [&](const QString &, const std::shared_ptr<const VaultItem> &) { reported = true; }));
        QVERIFY(!reported);
    }

    // Neither the token grant (with the password hash) nor a request with the bearer token is
    // carried to where a redirect points.
    void redirectsCarryNoCredentials_data()
    {
        // The two codes differ in what a following client sends. After a 302 a POST usually
        // becomes a GET without its body, while a 307 repeats the method and the body, which here
        // would include the password hash.
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
    }
    void redirectsCarryNoCredentials()
    {
        QFETCH(int, status);
        // Listens as a server of its own and records whatever reaches it. It answers 200 to
        // everything, so a followed redirect would succeed and show up in its requests.
        TestHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, "{}"); });
        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server);
        bool redirectToken = true;
        // Read by the sync route at each request, so the same route first answers normally and
        // then redirects once this is set.
        bool redirectSync = false;
        server.addRoute(
            "POST", QStringLiteral("/identity/connect/token"),
            [&](const TestHttpRequest &) {
                return movedTo(status, elsewhere.baseUrl() + QStringLiteral("/identity/connect/token"));
            },
            false);
        server.addRoute("GET", QStringLiteral("/api/sync"), [&](const TestHttpRequest &) {
            return redirectSync ? movedTo(status, elsewhere.baseUrl() + QStringLiteral("/api/sync"))
                                : TestHttpResponse::json(200, kEmptySync);
        });
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        QTRY_COMPARE(app.router->route(), Route::Login);
        QVERIFY(app.signInAccount());
        // The refused sign-in has to end in an error state, not in an endless wait.
        QTRY_VERIFY(authError(app).has_value());
        QCOMPARE(app.router->route(), Route::Login);
        // Exactly one grant was sent: the redirect led to no second try on the first server
        // either.
        QCOMPARE(server.count("POST", QStringLiteral("/identity/connect/token")), 1);
        QVERIFY(elsewhere.requests().isEmpty());
        Q_UNUSED(redirectToken);

        // Signed in for real, the sync is redirected.
        awaitTask(app.store.storage->saveTokens(QStringLiteral("access-0"), QStringLiteral("refresh-0")));
        redirectSync = true;
        try {
            awaitTask(app.container->read(serverVaultPartsProvider).syncing.sync());
            QFAIL("a redirected sync succeeded");
        } catch (const CodedException &e) {
            // A redirect is no answer of the server's API (a captive portal's, most likely).
            QCOMPARE(e.code(), QStringLiteral("sync_answer_unrecognised"));
        }
        // Covers both halves of the test, as the list of requests is not cleared in between.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // Each is refused before any key derivation, with a clear message on the login page.
    void unsafeKeyDerivationIsRefused_data()
    {
        // Each row is the server's answer about key derivation, with one value out of range. `kdf`
        // 0 counts iterations only; 1 is Argon2id, which adds memory and lanes.
        QTest::addColumn<QJsonObject>("prelogin");
        // Too few rounds would make the password hash cheap to guess, and too many, as in the next
        // row, would keep the device busy.
        QTest::newRow("1 iteration") << QJsonObject{{"kdf", 0}, {"kdfIterations", 1}};
        QTest::newRow("10,000,000 iterations") << QJsonObject{{"kdf", 0}, {"kdfIterations", 10'000'000}};
        // The memory is counted in MiB: 4 * 1024 * 1024 = 4,194,304 MiB, which is 4 TiB.
        QTest::newRow("Argon2id 4 TiB") << QJsonObject{
            {"kdf", 1}, {"kdfIterations", 3}, {"kdfMemory", 4 * 1024 * 1024}, {"kdfParallelism", 4}};
        QTest::newRow("Argon2id 1,000 lanes")
            << QJsonObject{{"kdf", 1}, {"kdfIterations", 3}, {"kdfMemory", 64}, {"kdfParallelism", 1000}};
        // No integer type holds this value, and converting such a double to one is undefined in
        // C++. The range has to be checked on the double itself.
        QTest::newRow("1e300 iterations") << QJsonObject{{"kdf", 0}, {"kdfIterations", 1e300}};
        // Cut to an integer this would be 600000, so it has to be refused before any rounding
        // hides the fraction.
        QTest::newRow("fractional iterations") << QJsonObject{{"kdf", 0}, {"kdfIterations", 600000.5}};
    }
    void unsafeKeyDerivationIsRefused()
    {
        QFETCH(QJsonObject, prelogin);
        QTemporaryDir data;
        FakeVaultServer server;
        QVERIFY(server.start());
        serveSignedInAppAccount(server, prelogin);
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        app.start();
        QTRY_COMPARE(app.router->route(), Route::Login);
        // Counted once the login page is up, so work done during the start is not taken for a key
        // derivation.
        const int runsBefore = app.workers->runs();
        QVERIFY(app.signInAccount());
        QTRY_VERIFY(authError(app).has_value());
        QCOMPARE(authError(app)->code, QStringLiteral("kdf_out_of_range"));
        // Polled separately from the state, since the message may appear a little later than the
        // error it reports.
        QTRY_VERIFY(snackTexts(app.root.get())
                        .contains(QStringLiteral("The server asked for key-derivation settings outside the safe "
                                                 "range. Sign-in was stopped.")));
        // No worker ran, so the refusal came before the costly step, and the next line shows that
        // no password hash was sent.
        QCOMPARE(app.workers->runs(), runsBefore);
        QCOMPARE(server.count("POST", QStringLiteral("/identity/connect/token")), 0);
        QVERIFY(!app.container->read(vaultCryptoServiceProvider).hasMasterKey());
    }

    // A wrong pin refuses the server's certificate for the sign-in and for the sync alike.
    void wrongPinFailsSignInAndSync()
    {
        const TestCertificate cert = TestCertificate::generate();
        // Generating the certificate can fail, and a null one would make the later refusal
        // meaningless.
        QVERIFY(!cert.certificate.isNull());
        TestHttpServer server;
        QVERIFY(server.listenTls(cert.certificate, cert.key));
        server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, "{}"); });
        QTemporaryDir data;
        SignedInApp app(data.path());
        app.setServer(server.baseUrl());
        // A pin of 64 hex digits has the right length for SHA-256 (32 bytes), so it is refused for
        // not matching and not for its form. Both settings are stored before the start.
        app.store.setSetting(QStringLiteral("server_pinned_cert_sha256"), QString(64, QLatin1Char('a')));
        // Self-signed certificates are allowed here, so the wrong pin is left as the reason for
        // the refusal.
        app.store.setSetting(QStringLiteral("server_allow_self_signed"), QStringLiteral("true"));
        app.start();
        QTRY_COMPARE(app.router->route(), Route::Login);
        QVERIFY(app.signInAccount());
        QTRY_VERIFY(authError(app).has_value());
        QCOMPARE(authError(app)->code, QStringLiteral("bad_certificate"));
        QTRY_VERIFY(snackTexts(app.root.get())
                        .contains(QStringLiteral("The server's certificate was refused. Check the pinned fingerprint "
                                                 "and the self-signed setting.")));

        // Gives the sync a session without a sign-in, which the pin prevents.
        awaitTask(app.store.storage->saveTokens(QStringLiteral("access-0"), QStringLiteral("refresh-0")));
        // Called on the notifier, which keeps the failure in its state, so it is read from there
        // instead of being caught.
        awaitTask(app.container->read(serverVaultNotifierProvider.notifier).sync());
        const ServerVaultState state = app.container->read(serverVaultNotifierProvider);
        QVERIFY(std::holds_alternative<ServerVaultStateError>(state));
        QVERIFY2(std::get<ServerVaultStateError>(state).message.contains(QStringLiteral("bad certificate")),
                 qPrintable(std::get<ServerVaultStateError>(state).message));
        // The connection ends during the TLS handshake, before any HTTP request, so neither the
        // password hash nor the token has left the client.
        QVERIFY(server.requests().isEmpty());
    }

    // A's queued write stays A's: B, signed in on another server, receives nothing of it, and A
    // finds it again.
    void queuedWritesStayWithTheirAccount()
    {
        // Both accounts use one data directory, so A's queued write is still on disk while B is
        // signed in. Only the owner recorded with it keeps the two apart.
        QTemporaryDir data;
        FakeVaultServer serverA;
        FakeVaultServer serverB;
        QVERIFY(serverA.start());
        QVERIFY(serverB.start());
        serveSignedInAppAccount(serverA);
        serveSignedInAppAccount(serverB);
        SignedInApp app(data.path());
        app.setServer(serverA.baseUrl());
        app.start();
        QVERIFY(signInToTheVault(app));
        VaultStore &store = app.container->read(vaultStoreProvider);
        // Created while the server is up, so that the later edit is a change to an item A's server
        // already knows and goes out as a PUT with its id.
        const VaultItem created = awaitTask(store.create(VaultItem{.name = QStringLiteral("A's bank")}));
        serverA.goDown();
        VaultItem edited = created;
        edited.name = QStringLiteral("A's bank, edited offline");
        // The save completes although the server is down; the edit is put in the queue instead, as
        // the count of 1 below shows.
        awaitTask(app.container->read(serverVaultPartsProvider).writing.saveItem(edited));
        // Counted in the container of the moment: each start makes a new one.
        const auto pending = [&app] {
            // The owner is asked for at each call, so the result counts the writes of whoever is
            // signed in at that moment.
            VaultCacheService &cache = app.container->read(vaultCacheServiceProvider);
            return awaitTask(cache.countPendingWrites(cache.owner()));
        };
        QCOMPARE(pending(), 1);
        QVERIFY(logOutFromTheVaultPage(app));

        app.setServer(serverB.baseUrl());
        app.start();
        QVERIFY(signInToTheVault(app));
        QTRY_VERIFY(std::holds_alternative<ServerVaultStateLoaded>(app.container->read(serverVaultNotifierProvider)));
        // B's own count has to be zero even though A's entry is still in the queue.
        QCOMPARE(std::get<ServerVaultStateLoaded>(app.container->read(serverVaultNotifierProvider)).pendingWriteCount(),
                 0);
        // The id is looked for in the path of every request, whatever its method, so a read or a
        // delete of A's item would be found as well.
        for (const TestHttpRequest &request : serverB.requests())
            QVERIFY2(!request.path.contains(created.id), qPrintable(request.path));
        QCOMPARE(serverB.count("PUT", QStringLiteral("/api/ciphers")), 0);
        QVERIFY(logOutFromTheVaultPage(app));

        // A, back on A's server, sends it.
        QVERIFY(serverA.restart());
        // Forgets the requests of the first session, so that a PUT counted below belongs to this
        // one.
        serverA.clearRequests();
        app.setServer(serverA.baseUrl());
        app.start();
        QVERIFY(signInToTheVault(app));
        // The sign-in's sync and the vault page's may both send it (they are not merged).
        QTRY_VERIFY(serverA.count("PUT", QStringLiteral("/api/ciphers/") + created.id) >= 1);
        // Once the server has accepted the write it has to leave the queue, or it would be sent
        // again at the next sync.
        QTRY_COMPARE(pending(), 0);
    }
};

// The class uses `Q_OBJECT` inside a .cpp file, so its moc output has to be included after the
// class, as the next line does.
OLVARIN_TEST(TestSessionSecurity)
#include "tst_session_security.moc"
