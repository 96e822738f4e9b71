/*
 * Checks how the tray controller ties the tray menu to the vault, the lock, the stored setting and
 * the language, with fakes at the edges. Harness::start() builds the container and the controller,
 * firstFrame() lets the deferred start happen, unlockWith() opens the lock and publishes items,
 * and choose() plays a click on a menu entry. The tests then read menu keys, clipboard, lock state
 * and window. Stored settings and the vault in use have to be set before start(), which builds the
 * container from them. One test uses the real system tray icon instead.
 */
#include "core/crypto/vault_crypto_service.h"
#include "core/widgets/localization_scope.h"
#include "features/auth/domain/account_vault.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/tray/presentation/system_tray_icon.h"
#include "features/tray/domain/tray_enabled_notifier.h"
#include "features/tray/presentation/tray_reprompt.h"
#include "features/tray/domain/tray_service.h"
#include "features/tray/presentation/tray_controller.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/await_task.h"
#include "support/fake_tray_icon.h"
#include "support/fake_vault_store.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The vault state as a test sets it.
class FakeServerVaultNotifier : public ServerVaultNotifier
{
public:
    // Makes setState() callable from a test. The tests read the menu straight after this call, so
    // they count on listeners having run before it returns.
    void publish(ServerVaultState state) { setState(std::move(state)); }
};

class FakeReprompt : public TrayReprompt
{
public:
    // Notes whether the window was visible at the moment of the question, since a later look could
    // not tell if it was shown before or after. A null context counts as not visible.
    QCoro::Task<bool> authenticate(QWidget *context) override
    {
        ++asked;
        windowVisibleWhenAsked = context && context->window()->isVisible();
        co_return grant;
    }
    bool grant = false;
    int asked = 0;
    bool windowVisibleWhenAsked = false;
};

// The id is what the menu keys are made of: "a" gives item_a, copy_user_a and copy_pass_a. A
// reprompt of 1 makes the password copy ask first; the default 0 does not.
VaultItem favourite(const QString &id, const QString &username, const QString &password, int reprompt = 0)
{
    VaultItem item;
    item.id = id;
    item.name = QStringLiteral("Site ") + id;
    item.favorite = true;
    item.reprompt = reprompt;
    item.login = LoginDetails{username, password};
    return item;
}

// withFullItem() gives back a new state, so the result is assigned on each round. An empty list
// gives a loaded state without items.
ServerVaultState loadedWith(const QList<VaultItem> &items)
{
    ServerVaultStateLoaded state({}, {}, {}, false, 0, nullptr);
    for (const VaultItem &item : items)
        state = state.withFullItem(item);
    return state;
}

// Members are destroyed in reverse order: the window, and with it the controller built on it, goes
// before the container, and the container before the fakes it was given. Keep that order when
// adding fields.
struct Harness
{
    TestStorage store;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeReprompt> reprompt = std::make_shared<FakeReprompt>();
    // Not owned: the tray service holds the fake. It is null until trayServiceProvider is first
    // read, which start() sees to.
    FakeTrayIcon *icon = nullptr;
    std::unique_ptr<ProviderContainer> container;
    QWidget window;
    LocalizationScope *scope = nullptr;
    TrayController *controller = nullptr;
    // The vault in use when set; the server vault's store over the vault state otherwise.
    std::shared_ptr<FakeVaultStore> inUse;

    // trayAvailable is what the fake icon reports about the session. Without withReprompt the fake
    // gate is left out of the overrides and the program's default gate answers.
    void start(bool trayAvailable = true, bool withReprompt = true)
    {
        std::vector<Override> overrides{
            inUse ? vaultStoreProvider.overrideWithValue(inUse) : vaultStoreProvider.overrideWith(makeServerVaultStore),
            secureStorageProvider.overrideWithValue(store.storage),
            accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>()),
            clipboardProvider.overrideWithValue(clipboard),
            clockProvider.overrideWithValue(clock),
            serverVaultNotifierProvider.overrideWith([](Ref &) { return std::make_shared<FakeServerVaultNotifier>(); }),
            trayServiceProvider.overrideWith([this, trayAvailable](Ref &ref) {
                auto fake = std::make_unique<FakeTrayIcon>(trayAvailable);
                // The pointer is taken before the move, as fake is empty afterwards.
                icon = fake.get();
                return makeTrayService(ref, std::move(fake));
            })};
        if (withReprompt)
            overrides.push_back(trayRepromptProvider.overrideWithValue(reprompt));
        container = std::make_unique<ProviderContainer>(withFeatureWiring(overrides));
        scope = new LocalizationScope(&window, QStringLiteral("en"));
        controller = new TrayController(*container, new QLabel(QStringLiteral("router")), &window);
        service(); // the icon exists from here on
    }
    // Lets the first frame pass and the stored tray setting arrive.
    void firstFrame() { QTest::qWait(20); }

    TrayService &service() { return container->read(trayServiceProvider); }
    // The unchecked cast holds because start() overrides the provider with a
    // FakeServerVaultNotifier.
    FakeServerVaultNotifier &vault()
    {
        return static_cast<FakeServerVaultNotifier &>(container->read(serverVaultNotifierProvider.notifier));
    }
    LockNotifier &lock() { return container->read(lockNotifierProvider.notifier); }
    // The master key is set before the unlock, and the items come last, when the lock is already
    // open. If the lock did not open, QCOMPARE leaves this helper and no items are published.
    void unlockWith(const QList<VaultItem> &items)
    {
        container->read(vaultCryptoServiceProvider).setMasterKey(SecureBytes::fromByteArray(QByteArray(32, 'k')));
        lock().unlockAfterLogin();
        QCOMPARE(container->read(lockNotifierProvider), LockState::Unlocked);
        vault().publish(loadedWith(items));
    }
    void choose(const QString &key)
    {
        icon->choose(key);
        // Copying runs through coroutines, so the event loop gets a moment to finish them before
        // the test looks at the result. This is real time and does not move the fake clock.
        QTest::qWait(5);
    }
};

// The two separators stay side by side because the favourites and the lock entry that stand around
// them in the unlocked form are left out.
const QStringList kLockedForm{"open", "-", "-", "quit"};

} // namespace

class TestTrayController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsAfterTheFirstFrameInTheLockedForm()
    {
        Harness h;
        h.start();
        // Nothing may be shown before the event loop has run; firstFrame() below gives it the
        // chance.
        QCOMPARE(h.icon->showCount, 0);
        // The window itself is never shown here, so isVisible() would be false; isVisibleTo() asks
        // only about the way up to the controller.
        QVERIFY(h.controller->findChild<QLabel *>()->isVisibleTo(h.controller));
        h.firstFrame();
        QCOMPARE(h.icon->showCount, 1);
        QCOMPARE(h.icon->toolTip, QStringLiteral("Olvarin"));
        QVERIFY(!h.icon->icon.isNull());
        QCOMPARE(h.icon->keys(), kLockedForm);
        // Captions of the catalogue, not the built-in defaults.
        QCOMPARE(h.icon->menu.first().caption, QStringLiteral("Open Olvarin"));
    }

    void menuFollowsTheVaultAndTheLock()
    {
        Harness h;
        h.start();
        h.firstFrame();
        h.unlockWith({favourite("a", "alice", "pw")});
        QCOMPARE(h.icon->keys(), (QStringList{"open", "-", "item_a", "-", "lock", "-", "quit"}));
        // Index 4 is the lock entry: open, separator, item_a, separator, lock.
        QCOMPARE(h.icon->menu.at(4).caption, QStringLiteral("Lock vault"));

        // Every reported chunk rebuilds; loading leaves the menu as it is.
        h.vault().publish(loadedWith({favourite("a", "alice", "pw"), favourite("b", "bob", "pw")}));
        QCOMPARE(h.icon->keys().count(QStringLiteral("item_b")), 1);
        // The number of menus set is compared, not the keys: a rebuild with the same entries would
        // leave the keys equal.
        const int menus = h.icon->menuCount;
        h.vault().publish(ServerVaultStateLoading{});
        QCOMPARE(h.icon->menuCount, menus);
        // A failed load gives the locked form even though the lock is still open.
        h.vault().publish(ServerVaultStateError{QStringLiteral("offline")});
        QCOMPARE(h.icon->keys(), kLockedForm);

        // A good state is loaded again first; after the error the menu already has the locked
        // form, and locking would show no change.
        h.vault().publish(loadedWith({favourite("a", "alice", "pw")}));
        h.lock().lock();
        QCOMPARE(h.icon->keys(), kLockedForm);
        QVERIFY(h.service().favorites().isEmpty());
    }

    // The menu offers the server vault's favourites only: in local mode it keeps the locked form,
    // with the local vault open and favourites in it.
    void localModeKeepsTheLockedForm()
    {
        Harness h;
        // Has to be set before start(), which chooses between this store and the server vault's
        // store when it builds the overrides.
        h.inUse = std::make_shared<FakeVaultStore>();
        h.inUse->items = {favourite("a", "alice", "pw")};
        h.start();
        h.firstFrame();
        QCOMPARE(h.icon->keys(), kLockedForm);
        h.container->read(vaultCryptoServiceProvider).setMasterKey(SecureBytes::fromByteArray(QByteArray(32, 'k')));
        h.lock().unlockAfterLogin();
        // unlockWith() is not used here because it would publish to the server vault's state; the
        // items go out through the store in use instead.
        h.inUse->publish();
        QCOMPARE(h.icon->keys(), kLockedForm);
        QVERIFY(h.service().favorites().isEmpty());
    }

    void lockEntryLocksAndBringsTheWindowForward()
    {
        Harness h;
        h.start();
        h.firstFrame();
        h.unlockWith({favourite("a", "alice", "pw")});
        // Pins the starting point, so the visible window at the end is the work of the lock entry.
        QVERIFY(!h.window.isVisible());
        h.choose("lock");
        QCOMPARE(h.container->read(lockNotifierProvider), LockState::Locked);
        QCOMPARE(h.icon->keys(), kLockedForm);
        QVERIFY(h.window.isVisible());
    }

    void openShowsTheWindowAndQuitClosesIt()
    {
        Harness h;
        h.start();
        h.firstFrame();
        h.choose("open");
        QVERIFY(h.window.isVisible());
        h.choose("quit");
        QVERIFY(!h.window.isVisible());
    }

    // On the fake clock the password is copied at 0 s and the user name at 10 s, and their checks
    // fall due at 30 s and 40 s. User names are cleared as passwords are.
    void copiesGoThroughTheClearingClipboard()
    {
        Harness h;
        h.start();
        h.firstFrame();
        h.unlockWith({favourite("a", "alice", "secret-a"), favourite("b", "bob", "secret-b")});
        h.choose("copy_pass_a");
        QCOMPARE(h.clipboard->text(), QStringLiteral("secret-a"));
        QCOMPARE(h.clipboard->lastContent(), Clipboard::Content::Secret);
        h.clock->advance(10s);
        h.choose("copy_user_b");
        QCOMPARE(h.clipboard->text(), QStringLiteral("bob"));
        // The first copy's check finds another value and leaves it; the second one clears.
        h.clock->advance(20s);
        QCOMPARE(h.clipboard->text(), QStringLiteral("bob"));
        h.clock->advance(10s);
        QCOMPARE(h.clipboard->text(), QString());
    }

    void copyOfAnythingButAFavouriteValueDoesNothing_data()
    {
        // Each key looks like something the menu could send: an id that is not there, a favourite
        // whose password is empty, the entry that only opens a submenu, and the hint of an empty
        // list.
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown id") << "copy_pass_zzz";
        QTest::newRow("empty password") << "copy_pass_e";
        QTest::newRow("submenu entry") << "item_a";
        QTest::newRow("hint") << "no_favorites";
    }
    void copyOfAnythingButAFavouriteValueDoesNothing()
    {
        QFETCH(QString, key);
        Harness h;
        h.start();
        h.firstFrame();
        h.unlockWith({favourite("a", "alice", "pw"), favourite("e", "eve", "")});
        h.clipboard->setText(QStringLiteral("before"));
        h.choose(key);
        QCOMPARE(h.clipboard->text(), QStringLiteral("before"));
        // The key must not end up at another action either, such as the lock entry's.
        QCOMPARE(h.container->read(lockNotifierProvider), LockState::Unlocked);
    }

    void repromptItemsCopyOnlyWhenGranted_data()
    {
        QTest::addColumn<bool>("withGate");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("granted") << true << true << "pw";
        QTest::newRow("denied") << true << false << "";
        // The fake is not installed in this row, so its grant of true has no effect; the empty
        // clipboard shows that the default gate refuses.
        QTest::newRow("default gate") << false << true << "";
    }
    void repromptItemsCopyOnlyWhenGranted()
    {
        QFETCH(bool, withGate);
        QFETCH(bool, grant);
        QFETCH(QString, clipboard);
        Harness h;
        h.reprompt->grant = grant;
        h.start(true, withGate);
        h.firstFrame();
        h.unlockWith({favourite("r", "ruth", "pw", 1)});
        h.choose("copy_pass_r");
        QCOMPARE(h.clipboard->text(), clipboard);
        if (withGate) {
            QCOMPARE(h.reprompt->asked, 1);
            // The question needs a window to appear in, so the window has to be brought up before
            // asking, not after.
            QVERIFY(h.reprompt->windowVisibleWhenAsked);
        }
    }

    void storedSettingOffKeepsTheTrayAway()
    {
        Harness h;
        // Written before start(), so the controller finds it on its first read of the setting.
        h.store.setSetting("tray_enabled", "false");
        h.start();
        h.firstFrame();
        QVERIFY(!h.icon->visible);
        h.unlockWith({favourite("a", "alice", "pw")});
        // No menu is built for a tray that is off, not even when favourites arrive.
        QCOMPARE(h.icon->menuCount, 0);
    }

    void switchingOffAndOnKeepsOneIconWhoseLockStillWorks()
    {
        Harness h;
        h.start();
        h.firstFrame();
        auto &setting = h.container->read(trayEnabledProvider.notifier);
        awaitTask(setting.setEnabled(false));
        QVERIFY(!h.icon->visible);
        QCOMPARE(h.store.setting("tray_enabled"), QStringLiteral("false"));
        // Published while the tray is off, so the item_a entry further down shows that turning it
        // on reads the current vault instead of waiting for the next change.
        h.unlockWith({favourite("a", "alice", "pw")});
        awaitTask(setting.setEnabled(true));
        QVERIFY(h.icon->visible);
        QCOMPARE(h.service().isStarted(), true);
        QCOMPARE(h.icon->keys(), (QStringList{"open", "-", "item_a", "-", "lock", "-", "quit"}));
        // The lock action has to be connected again after the second start; a menu with the right
        // keys alone would not show that.
        h.choose("lock");
        QCOMPARE(h.container->read(lockNotifierProvider), LockState::Locked);
    }

    // The favourites are whole items, passwords included: a tray turned off holds none, through
    // a lock and a new unlock too.
    void aTrayTurnedOffHoldsNoItem()
    {
        Harness h;
        h.start();
        h.firstFrame();
        h.unlockWith({favourite("a", "alice", "secret-a")});
        // One favourite is held at first, so the empty list afterwards is due to turning the tray
        // off.
        QCOMPARE(h.service().favorites().size(), 1);
        awaitTask(h.container->read(trayEnabledProvider.notifier).setEnabled(false));
        QVERIFY(h.service().favorites().isEmpty());
        h.lock().lock();
        QVERIFY(h.service().favorites().isEmpty());
        QVERIFY(h.service().isLocked());
        h.unlockWith({favourite("a", "alice", "secret-a")});
        QVERIFY(h.service().favorites().isEmpty());
    }

    void withoutATrayNothingBreaks()
    {
        Harness h;
        // The fake icon object still exists and can be read; it only reports that the session has
        // no tray.
        h.start(false);
        h.firstFrame();
        QVERIFY(!h.service().isStarted());
        h.unlockWith({favourite("a", "alice", "pw")});
        h.lock().lock();
        QCOMPARE(h.icon->menuCount, 0);
    }

    void systemTrayMissingOffscreenIsReportedNotFatal()
    {
        // With a real tray the service would start, and the checks below expect the opposite.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this session has a system tray");
        int copies = 0;
        TrayService service(std::make_unique<SystemTrayIcon>(), [&copies](QString) -> QCoro::Task<> {
            ++copies;
            co_return;
        });
        service.init();
        QVERIFY(!service.isStarted());
        // Favourites given to a service that did not start are not kept. The destroy() that
        // follows has to cope with a service that never ran.
        service.updateFavorites({favourite("a", "alice", "pw")}, TrayLabels{});
        QVERIFY(service.favorites().isEmpty());
        service.destroy();
    }

    // The menu is built in the window's language from its first form on and changes with it at
    // once, not at the next change of the vault.
    void captionsFollowALanguageChangeAtOnce()
    {
        Harness h;
        h.start();
        // Changed before the first frame, so the first menu to be built is already in French.
        h.scope->setPreferredLocale(QStringLiteral("fr"));
        h.firstFrame();
        QCOMPARE(h.icon->menu.first().caption, h.scope->localizations()->trayOpenApp());
        h.unlockWith({favourite("a", "alice", "pw")});
        // Nothing is published after this, so the new captions can only come from the language
        // change itself.
        h.scope->setPreferredLocale(QStringLiteral("de"));
        const QString german = h.scope->localizations()->trayOpenApp();
        QCOMPARE(h.icon->menu.first().caption, german);
        QCOMPARE(h.icon->menu.last().caption, h.scope->localizations()->trayQuit());
    }
};

OLVARIN_TEST(TestTrayController)
#include "tst_tray_controller.moc"
