/*
 * Drives the import page for other vaults with scripted sources and checks what reaches the vault,
 * which snack bar appears and how the tiles change. A page test fills a Sources, passes its
 * overrides to a server or local environment and opens the page on a ProviderPageFixture. Actions
 * that need a confirmation are started first as coroutines; answer() then clicks the dialog they
 * left open and waits for them to end. The dialog tests near the end skip the container and the
 * page, and submit the credential dialogs directly on the fixture's root widget.
 */
#include "../import_test_env.h"

#include "core/widgets/snack_bar.h"
#include "features/import/domain/third_party_import.h"
#include "features/import/domain/third_party_vault_service.h"
#include "features/import/presentation/third_party_auth_dialogs.h"
#include "features/import/presentation/third_party_provider_tile.h"
#include "features/import/presentation/third_party_vault_page.h"
#include "features/vault/domain/vault_store.h"

#include "core/widgets/password_field.h"
#include "platform/keychain/secret_service_keychain.h"
#include "support/fake_third_party_prompts.h"
#include "support/in_memory_keychain.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Holds an action until a test opens it. Its own signal: Qt's private signals hand a null tag
// to a coroutine that awaits them.
class LoadGate : public QObject
{
    Q_OBJECT
public:
    // Resumes only a coroutine that is already waiting. The emission is not remembered, so a load
    // that reaches the gate later waits for the next one.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// A source whose answers a test sets; an action can be held until its gate opens.
class FakeSource : public ThirdPartyVaultProvider
{
public:
    explicit FakeSource(ThirdPartyProviderType type) : m_type(type) {}

    // isConnected() reports this flag, and connect() and disconnect() change it. loadItems() does
    // not look at it, so a test can have a connected source whose load fails.
    bool connected = false;
    bool connectSucceeds = true; // false: the user cancels the source's own dialog
    QList<VaultItem> items;
    // Empty lets the load succeed; other text becomes the code of the CodedException that
    // loadItems() throws.
    QString loadFailure;
    LoadGate gate;
    bool holdLoads = false;
    // Counts isConnected() calls, so a test can tell whether an action made the page ask for the
    // state again.
    int statusAsked = 0;
    // Raised on entry to loadItems(), before the gate and the failure, so zero proves that an
    // import never reached the source.
    int loads = 0;
    // Reported as it stands by unreadableInLastLoad(); it is independent of items and does not
    // shorten that list.
    int unreadable = 0;

    ThirdPartyProviderType type() const override { return m_type; }
    QCoro::Task<bool> isConnected() override
    {
        ++statusAsked;
        co_return connected;
    }
    // A cancelled dialog looks like a normal return that leaves connected false. Nothing is
    // thrown, so the caller learns the outcome only by asking isConnected() again.
    QCoro::Task<> connect(QPointer<QObject>) override
    {
        if (connectSucceeds)
            connected = true;
        co_return;
    }
    QCoro::Task<> disconnect() override
    {
        connected = false;
        co_return;
    }
    QCoro::Task<QList<VaultItem>> loadItems() override
    {
        ++loads;
        // The hold comes before the failure check, so a held load can still end either way once
        // the gate opens.
        if (holdLoads)
            co_await qCoro(&gate, &LoadGate::opened);
        if (!loadFailure.isEmpty())
            throw CodedException(loadFailure);
        // Returns a copy, so the same items are there for a second import.
        co_return QList<VaultItem>(items);
    }
    int unreadableInLastLoad() const override { return unreadable; }

private:
    ThirdPartyProviderType m_type;
};

// The KeePass source still waiting for the preferences store.
QCoro::Task<std::shared_ptr<ThirdPartyVaultProvider>> neverReady(Ref &)
{
    // The application object outlives the tests, so this wait does not end while one runs and the
    // provider never gets a value. The co_return below gives the coroutine its result type and is
    // not reached during a test.
    co_await qCoro(QCoreApplication::instance(), &QObject::destroyed);
    co_return std::shared_ptr<ThirdPartyVaultProvider>();
}

// The fakes are shared pointers because the container receives the same objects: a test can go on
// changing flags and reading counters after the page is open.
struct Sources
{
    std::shared_ptr<FakeSource> keepass = std::make_shared<FakeSource>(ThirdPartyProviderType::Keepass);
    std::shared_ptr<FakeSource> onePassword = std::make_shared<FakeSource>(ThirdPartyProviderType::OnePassword);
    std::shared_ptr<FakeSource> proton = std::make_shared<FakeSource>(ThirdPartyProviderType::ProtonPass);
    // Read once, inside overrides(), so it has to be set before that call.
    bool keepassReady = true;

    std::vector<Override> overrides() const
    {
        std::shared_ptr<ThirdPartyVaultProvider> kp = keepass;
        // Proton Pass must stay last: protonPassWithNothingStoredIsNotConnected() drops it with
        // pop_back() to get the real source.
        return {keepassReady ? keepassProviderInstanceProvider.overrideWithValue(kp)
                             : keepassProviderInstanceProvider.overrideWith(neverReady),
                onePasswordProviderProvider.overrideWithValue(onePassword),
                protonPassProviderProvider.overrideWithValue(proton)};
    }
};

// Owns the top-level widget on which pages and dialogs are opened. The widget is shown because Qt
// reports a child as visible only when its ancestors are visible too, and many checks here rest on
// isVisible().
struct ProviderPageFixture
{
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    ProviderPageFixture()
    {
        // Handed to root instead of being kept in a member; the dialog tests find it again through
        // LocalizationScope::find(). The fixed language matters because the tests compare English
        // texts.
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(900, 700);
        root->show();
    }
    QString snack() const
    {
        // Earlier bars may still be among the children when a second action reports, so the last
        // one counts as the newest. An empty result means that no bar was shown, which the cancel
        // tests rely on.
        const QList<SnackBar *> bars = root->findChildren<SnackBar *>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
};

// Opens the page and runs the event loop until the KeePass tile is visible, which gives the page
// time to ask the sources for their state. A timeout only prints a warning; the test then goes on
// and fails in its own checks.
ThirdPartyVaultPage *openPage(ProviderPageFixture &f, ProviderContainer &container)
{
    auto *page = ThirdPartyVaultPage::open(f.root.get(), container);
    if (!QTest::qWaitFor([page] { return page->tile(ThirdPartyProviderType::Keepass)->isVisible(); }))
        qWarning("the tiles did not show");
    return page;
}

// Finds the button by object name whether it is shown or hidden, so tests can check visibility. An
// unknown name gives null, which the callers do not test for.
QPushButton *tileButton(const ThirdPartyProviderTile *tile, const char *name)
{
    return tile->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Reads the text the user sees instead of the page's state object, so the path from source to
// label is covered as well.
QString stateText(const ThirdPartyProviderTile *tile)
{
    return tile->findChild<QLabel *>(QStringLiteral("state"))->text();
}

// A dialog that was answered can still be a child of the page, so only a visible one counts.
// Returns null when none is open.
QDialog *openDialog(const ThirdPartyVaultPage *page)
{
    for (QDialog *dialog : page->findChildren<QDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Answers the confirmation the action opened, then waits for the action to end.
void answer(ThirdPartyVaultPage *page, QCoro::Task<> action, bool yes)
{
    // QCoro tasks start running when they are called, so the action has already advanced to its
    // confirmation by the time it is passed in here.
    QDialog *dialog = openDialog(page);
    // On failure this returns from the helper only; the calling test carries on with its next
    // check.
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>(yes ? QStringLiteral("confirm") : QStringLiteral("cancel"))->click();
    awaitTask(std::move(action));
}

// Sets the folder, favourite mark and note, which an import keeps, next to a custom field, a tag
// and an SSH key, which it drops. importSavesEveryItemEachTime() needs both kinds to tell them
// apart.
VaultItem sourceItem(const QString &name)
{
    VaultItem item = importTestLogin(QStringLiteral("src-") + name, name, QStringLiteral("user"),
                                     QStringLiteral("https://x.example"));
    item.folderId = QStringLiteral("folder-1");
    item.favorite = true;
    item.notes = QStringLiteral("note");
    item.fields = {CustomField{QStringLiteral("f"), QStringLiteral("v"), CustomFieldType::Text, std::nullopt}};
    item.tags = {QStringLiteral("tag")};
    item.sshKey = SshKeyDetails{QStringLiteral("priv"), QStringLiteral("pub"), QStringLiteral("fp")};
    return item;
}

} // namespace

// Every slot builds its own fixture, so nothing carries over from one test to the next. Qt Test
// runs a slot whose name ends in _data first and then calls the slot of the same name once for
// each row.
class TestThirdPartyVaultPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only 1Password is connected, so one page shows both button sets: connect without import, and
    // disconnect with import. The expected tile order, KeePass, Proton Pass, 1Password, differs
    // from the order of the overrides and is read from the order of the child widgets.
    void tilesInOrderWithTheirState()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.onePassword->connected = true;
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        const QList<ThirdPartyProviderTile *> tiles = page->findChildren<ThirdPartyProviderTile *>();
        QCOMPARE(tiles.size(), 3);
        QStringList names;
        for (ThirdPartyProviderTile *tile : tiles)
            names << tile->findChild<QLabel *>(QStringLiteral("name"))->text();
        QCOMPARE(names, QStringList({"KeePass", "Proton Pass", "1Password"}));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Other Vaults"));

        ThirdPartyProviderTile *keepass = page->tile(ThirdPartyProviderType::Keepass);
        QCOMPARE(stateText(keepass), QStringLiteral("Not connected"));
        QVERIFY(tileButton(keepass, "connect")->isVisible());
        QVERIFY(!tileButton(keepass, "import")->isVisible());
        ThirdPartyProviderTile *op = page->tile(ThirdPartyProviderType::OnePassword);
        QCOMPARE(stateText(op), QStringLiteral("Connected"));
        QVERIFY(tileButton(op, "disconnect")->isVisible());
        QVERIFY(tileButton(op, "import")->isVisible());
        // The accessible name carries the source's name, so a screen reader can tell this button
        // from the import buttons of the other tiles.
        QCOMPARE(tileButton(op, "import")->accessibleName(), QStringLiteral("Import items – 1Password"));
    }

    // Importing saves every item anew (no de-duplication), keeping only the fields an import
    // carries, and reports the count saved.
    void importSavesEveryItemEachTime()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.keepass->connected = true;
        sources.keepass->items = {sourceItem("a"), sourceItem("b"), sourceItem("c")};
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        // Taken after the page has opened, so the queries that fill the tiles at the start are not
        // counted against the import.
        const int asked = sources.keepass->statusAsked;

        answer(page, page->runImport(ThirdPartyProviderType::Keepass), true);
        QCOMPARE(f.snack(), QStringLiteral("Imported 3 items from KeePass."));
        answer(page, page->runImport(ThirdPartyProviderType::Keepass), true);
        QCOMPARE(f.snack(), QStringLiteral("Imported 3 items from KeePass."));
        // Two runs over the same three items give 3 + 3 = 6 saves.
        QCOMPARE(env.repo->created.size(), 6);
        QCOMPARE(sources.keepass->statusAsked, asked); // an import does not ask the state again
        QVERIFY(page->state().busy.isEmpty());

        const VaultItem &saved = env.repo->created.first();
        // The source's own id is not taken over: the item goes to the repository without one, as a
        // new item does.
        QCOMPARE(saved.id, QString());
        QCOMPARE(saved.name, QStringLiteral("a"));
        QCOMPARE(saved.folderId, QStringLiteral("folder-1"));
        QVERIFY(saved.favorite);
        QCOMPARE(saved.notes, QStringLiteral("note"));
        QCOMPARE(saved.login->username, QStringLiteral("user"));
        // All three were filled in by sourceItem(), so finding them empty proves that they were
        // left out on purpose and were not missing from the source.
        QVERIFY(saved.fields.isEmpty() && saved.tags.isEmpty() && !saved.sshKey);
        // The equality holds only if the container's clock stands still between the import and
        // this read.
        QCOMPARE(saved.revisionDate, env.container->read(clockProvider).now());
    }

    // Zero loads after a refused import shows that the confirmation comes before the source is
    // touched. The empty snack text shows that cancelling is silent and not reported as a failure.
    void cancelledConfirmationsChangeNothing()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.keepass->connected = true;
        sources.keepass->items = {sourceItem("a")};
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        answer(page, page->runImport(ThirdPartyProviderType::Keepass), false);
        answer(page, page->disconnectProvider(ThirdPartyProviderType::Keepass), false);
        QCOMPARE(sources.keepass->loads, 0);
        QVERIFY(sources.keepass->connected);
        QVERIFY(env.repo->created.isEmpty());
        QCOMPARE(f.snack(), QString());
    }

    // An empty failure column means that this stage works, so each row breaks exactly one stage:
    // reading from the source or saving to the vault. The expected snack text shows the error code
    // turned into a sentence after the common "Import failed:" prefix.
    void importFailures_data()
    {
        QTest::addColumn<QString>("loadFailure");
        QTest::addColumn<QString>("saveFailure");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("saved");
        QTest::newRow("load fails") << "import_not_connected"
                                    << ""
                                    << "Import failed: Connect first, then import." << 0;
        QTest::newRow("save fails") << ""
                                    << "vault_not_loaded"
                                    << "Import failed: The vault is not loaded yet. Sync and try again." << 0;
    }
    void importFailures()
    {
        QFETCH(QString, loadFailure);
        QFETCH(QString, saveFailure);
        QFETCH(QString, snack);
        QFETCH(int, saved);
        ProviderPageFixture f;
        Sources sources;
        // Connected in both rows, so a "Connect first" message can come only from the load's error
        // code and not from the tile's state.
        sources.onePassword->connected = true;
        sources.onePassword->items = {sourceItem("a"), sourceItem("b")};
        sources.onePassword->loadFailure = loadFailure;
        ServerImportEnv env({}, {}, true, sources.overrides());
        // Set before the import runs; an empty string leaves saving intact.
        env.repo->failWith = saveFailure;
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        answer(page, page->runImport(ThirdPartyProviderType::OnePassword), true);
        QCOMPARE(f.snack(), snack);
        // QCOMPARE needs both sides to have the same type, hence the cast of the list's size to
        // the column's int.
        QCOMPARE(int(env.repo->created.size()), saved);
    }

    // A locked local vault would ignore every save: the import is refused before loading.
    void lockedLocalVaultIsRefused()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.keepass->connected = true;
        sources.keepass->items = {sourceItem("a")};
        // The first argument is false for a vault that stays locked; importIntoTheLocalVault()
        // passes true for the opposite case.
        LocalImportEnv env(false, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        // The user is still asked first: answer() needs an open dialog, so the refusal comes after
        // the "yes" and before the load.
        answer(page, page->runImport(ThirdPartyProviderType::Keepass), true);
        QCOMPARE(f.snack(), QStringLiteral("Unlock the vault before importing."));
        QCOMPARE(sources.keepass->loads, 0);
    }

    // The counterpart of the locked case. The count is read back from the loaded vault and not
    // from a fake repository, so a save that was silently ignored would show up as a total below
    // 2.
    void importIntoTheLocalVault()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.keepass->connected = true;
        sources.keepass->items = {sourceItem("a"), sourceItem("b")};
        LocalImportEnv env(true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        answer(page, page->runImport(ThirdPartyProviderType::Keepass), true);
        QCOMPARE(f.snack(), QStringLiteral("Imported 2 items from KeePass."));
        QCOMPARE(env.loaded().totalCount, 2);
    }

    // The local vault ignores saves once locked: the loop stops instead of counting them.
    void lockedVaultStopsTheLoop()
    {
        // Calls the import function directly, because the page turns a locked vault away before
        // its loop could start.
        LocalImportEnv env(true);
        // The store is fetched while the vault is unlocked and locked afterwards, so the function
        // gets a store whose vault closed in the meantime.
        VaultStore &vault = env.container->read(vaultStoreProvider);
        env.container->read(localVaultNotifierProvider.notifier).lock();
        const QList<VaultItem> items{sourceItem("a"), sourceItem("b")};
        // This depends on awaitTask() rethrowing what the coroutine threw. A normal return, with a
        // count of ignored saves, would fail the test.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 awaitTask(importThirdPartyItems(vault, items, QDateTime::currentDateTime())));
    }

    // The tile learns of a change only by asking the source again, and this must happen even after
    // a cancelled connect. The three steps are a cancelled connect, a successful one and a
    // confirmed disconnect.
    void connectAndDisconnectAskTheStateAgain()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.onePassword->connectSucceeds = false; // the user cancels the source's dialog
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        const int asked = sources.onePassword->statusAsked;
        awaitTask(page->connectProvider(ThirdPartyProviderType::OnePassword));
        // Exactly one new query is expected. It may run after the connect action has ended, so the
        // check polls the event loop instead of comparing once.
        QTRY_COMPARE(sources.onePassword->statusAsked, asked + 1);
        // A cancelled connect shows no message, as with a cancelled confirmation.
        QCOMPARE(f.snack(), QString());
        QCOMPARE(stateText(page->tile(ThirdPartyProviderType::OnePassword)), QStringLiteral("Not connected"));

        sources.onePassword->connectSucceeds = true;
        awaitTask(page->connectProvider(ThirdPartyProviderType::OnePassword));
        QTRY_COMPARE(stateText(page->tile(ThirdPartyProviderType::OnePassword)), QStringLiteral("Connected"));
        answer(page, page->disconnectProvider(ThirdPartyProviderType::OnePassword), true);
        QTRY_COMPARE(stateText(page->tile(ThirdPartyProviderType::OnePassword)), QStringLiteral("Not connected"));
    }

    // With keepassReady false the provider never resolves. The tile must still show a state, and
    // connecting must end with the general error message: if the page waited for the source,
    // awaitTask() would not return normally.
    void missingKeePassSourceShowsNotConnectedAndFailsItsActions()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.keepassReady = false;
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        QCOMPARE(stateText(page->tile(ThirdPartyProviderType::Keepass)), QStringLiteral("Not connected"));
        awaitTask(page->connectProvider(ThirdPartyProviderType::Keepass));
        QCOMPARE(f.snack(), QStringLiteral("Something went wrong. Please try again."));
    }

    // The real Proton Pass source with nothing in the keychain.
    void protonPassWithNothingStoredIsNotConnected()
    {
        ProviderPageFixture f;
        Sources sources;
        std::vector<Override> overrides = sources.overrides();
        overrides.pop_back(); // the real Proton Pass source
        // Stands in for the account dialog of the real source and counts how often it was asked
        // for.
        auto prompts = std::make_shared<FakeThirdPartyPrompts>();
        // An empty keychain in memory keeps the real source away from the one on the machine that
        // runs the test.
        overrides.push_back(keychainProvider.overrideWithValue(std::make_shared<InMemoryKeychain>()));
        overrides.push_back(thirdPartyPromptsProvider.overrideWithValue(prompts));
        ServerImportEnv env({}, {}, true, overrides);
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        ThirdPartyProviderTile *proton = page->tile(ThirdPartyProviderType::ProtonPass);
        QCOMPARE(stateText(proton), QStringLiteral("Not connected"));
        awaitTask(page->connectProvider(ThirdPartyProviderType::ProtonPass)); // the dialog is cancelled
        // Exactly one request shows that the real source went through the prompts object, and the
        // empty snack text below shows that its cancellation is silent.
        QCOMPARE(prompts->protonAccountAsked, 1);
        QCOMPARE(f.snack(), QString());
        // Called on the page directly, since a tile that is not connected offers no import button.
        // The confirmation still appears, and the refusal then comes from the real source's load.
        answer(page, page->runImport(ThirdPartyProviderType::ProtonPass), true);
        QCOMPARE(f.snack(), QStringLiteral("Import failed: Connect first, then import."));
    }

    // The unreadable count is reported beside the saved count and not subtracted from it: 2
    // readable items and 3 unreadable ones give "Imported 2" and "3 items could not be decrypted",
    // with 2 saves.
    void unreadableItemsAreReported()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.proton->connected = true;
        sources.proton->items = {sourceItem("a"), sourceItem("b")};
        sources.proton->unreadable = 3;
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        answer(page, page->runImport(ThirdPartyProviderType::ProtonPass), true);
        QCOMPARE(f.snack(), QStringLiteral("Imported 2 items from Proton Pass. 3 items could not be decrypted."));
        QCOMPARE(env.repo->created.size(), 2);
    }

    void oneBusyTileLeavesTheOthersUsable()
    {
        ProviderPageFixture f;
        Sources sources;
        sources.keepass->connected = true;
        // Keeps the import inside loadItems(), so the busy state lasts long enough to be examined.
        sources.keepass->holdLoads = true;
        sources.onePassword->connected = true;
        ServerImportEnv env({}, {}, true, sources.overrides());
        ThirdPartyVaultPage *page = openPage(f, *env.container);
        // Kept and not awaited: the task cannot finish before the gate opens further down.
        QCoro::Task<> held = page->runImport(ThirdPartyProviderType::Keepass);
        // Clicks the button itself because answer() would also wait for the action to end, which
        // the closed gate prevents.
        openDialog(page)->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
        // The set must hold KeePass alone: busy is tracked for each source and not for the page as
        // a whole.
        QTRY_COMPARE(page->state().busy, QSet<ThirdPartyProviderType>{ThirdPartyProviderType::Keepass});
        ThirdPartyProviderTile *keepass = page->tile(ThirdPartyProviderType::Keepass);
        QVERIFY(keepass->findChild<QWidget *>(QStringLiteral("busy"))->isVisible());
        QVERIFY(!tileButton(keepass, "import")->isEnabled());
        // While busy, the import button stays in place but is disabled, whereas the disconnect
        // button disappears.
        QVERIFY(!tileButton(keepass, "disconnect")->isVisible());
        ThirdPartyProviderTile *op = page->tile(ThirdPartyProviderType::OnePassword);
        QVERIFY(tileButton(op, "import")->isEnabled());
        QVERIFY(tileButton(op, "disconnect")->isVisible());

        // The gate has to open before the wait below, or the held task would never end.
        sources.keepass->gate.open();
        awaitTask(std::move(held));
        QVERIFY(page->state().busy.isEmpty());
        QVERIFY(tileButton(keepass, "import")->isEnabled());
    }

    void keepassPasswordDialog()
    {
        ProviderPageFixture f;
        const auto l = LocalizationScope::find(f.root.get())->localizations();
        // A path with backslashes must be cut to its last part on every platform, so the label's
        // tooltip is "family.kdbx" and not the whole path.
        KeePassAuthDialog dialog(f.root.get(), *l, QStringLiteral("C:\\Users\\ann\\family.kdbx"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("fileName"))->toolTip(), QStringLiteral("family.kdbx"));
        QCOMPARE(dialog.field()->echoMode(), QLineEdit::Password);
        dialog.submit();
        // A QDialog's result is Rejected from the start, so this means that submit() did not
        // accept the empty password, not that the dialog was cancelled.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("passwordError"))->text(), QStringLiteral("Required field"));
        dialog.field()->setText(QStringLiteral("  "));
        dialog.submit();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.password(), QStringLiteral("  ")); // white space is a password too
    }

    // Both fields are checked in one submit, so the blank row expects two errors at once. A URL of
    // two spaces counts as missing and not as invalid, because the text is trimmed first;
    // "team.example.com" is invalid for lack of a scheme.
    void onePasswordAccountDialog_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("urlError");
        QTest::addColumn<QString>("emailError");
        QTest::newRow("blank") << "  "
                               << ""
                               << "Required field"
                               << "Required field";
        QTest::newRow("no scheme") << "team.example.com"
                                   << "a@b.c"
                                   << "Invalid URL"
                                   << "";
        QTest::newRow("valid, trimmed") << " https://team.example.com "
                                        << " a@b.c "
                                        << ""
                                        << "";
    }
    void onePasswordAccountDialog()
    {
        QFETCH(QString, url);
        QFETCH(QString, email);
        QFETCH(QString, urlError);
        QFETCH(QString, emailError);
        ProviderPageFixture f;
        const auto l = LocalizationScope::find(f.root.get())->localizations();
        OnePasswordAuthDialog dialog(f.root.get(), *l);
        dialog.urlField()->setText(url);
        dialog.emailField()->setText(email);
        dialog.submit();
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("accountUrlError"))->text(), urlError);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("emailError"))->text(), emailError);
        // Derived from the expected errors: a row without errors must be accepted, and one error
        // is enough to keep the dialog open.
        const bool valid = urlError.isEmpty() && emailError.isEmpty();
        QCOMPARE(dialog.result(), int(valid ? QDialog::Accepted : QDialog::Rejected));
        // account() is compared only for the accepted row, where both values must have lost their
        // surrounding spaces.
        if (valid)
            QCOMPARE(dialog.account(), std::pair(QStringLiteral("https://team.example.com"), QStringLiteral("a@b.c")));
    }

    // The two fields treat spaces differently. An e-mail of two spaces is trimmed to nothing and
    // reported as missing, while a password of two spaces is accepted and returned unchanged.
    void protonPassAccountDialog_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("blank") << "   "
                               << ""
                               << "Required field"
                               << "Required field";
        QTest::newRow("e-mail of spaces") << "  "
                                          << "pw"
                                          << "Required field"
                                          << "";
        QTest::newRow("password of spaces") << " Ann@Example.com "
                                            << "  "
                                            << ""
                                            << "";
    }
    void protonPassAccountDialog()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        ProviderPageFixture f;
        const auto l = LocalizationScope::find(f.root.get())->localizations();
        ProtonPassAuthDialog dialog(f.root.get(), *l);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Proton Pass"));
        QCOMPARE(dialog.emailField()->accessibleName(), QStringLiteral("Proton account email"));
        QCOMPARE(dialog.passwordField()->accessibleName(), QStringLiteral("Proton account password"));
        // Checked before any text is set, so the password is hidden from the start.
        QVERIFY(dialog.passwordField()->isObscured());
        dialog.emailField()->setText(email);
        dialog.passwordField()->setText(password);
        // Enter in the e-mail moves on; Enter in the password submits.
        QTest::keyClick(dialog.emailField(), Qt::Key_Return);
        // This matters for the valid row: if Enter in the e-mail submitted, the result would
        // already be Accepted here.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // keyClick() sends the key straight to the given widget, so the test does not depend on
        // which field has the focus.
        QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("emailError"))->text(), emailError);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("passwordError"))->text(), passwordError);
        const bool valid = emailError.isEmpty() && passwordError.isEmpty();
        QCOMPARE(dialog.result(), int(valid ? QDialog::Accepted : QDialog::Rejected));
        // The e-mail loses its outer spaces but keeps its capital letters.
        if (valid)
            QCOMPARE(dialog.account(), std::pair(QStringLiteral("Ann@Example.com"), QStringLiteral("  ")));
    }
};

// The moc include below must follow the classes: it holds the meta-object code for the Q_OBJECT
// classes declared in this source file, including the signal of LoadGate.
OLVARIN_TEST(TestThirdPartyVaultPage)
#include "tst_third_party_vault_page.moc"
