// Pictures of the screens a reviewer asked to see, in one language and one theme, built as the
// tests build them (the real screens over fake servers and stores) and grabbed from a real X
// display: not a test, a tool for a person's eyes.
//
//   xvfb-run -s '-screen 0 1280x800x24' build/tests/take_screenshots <folder> <language> <light|dark>
//
// Writes <folder>/<language>-<theme>-<screen>.png. The start-up error box is shot in the light
// run only: the application shows it before any theme applies. The first screen while the keyring
// waits takes the stored theme, so it is shot in both.
#include "app/features/devices/devices_env.h"
#include "app/features/emergency_access/emergency_access_env.h"
#include "app/features/local_vault/local_vault_test_env.h"
#include "app/features/local_vault/migration_test_server.h"
#include "app/features/settings/settings_test_env.h"
#include "app/features/vault/presentation/vault_page_fixture.h"

#include "core/config/server_config_notifier.h"
#include "core/network/http_exception.h"
#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "core/widgets/awaited_file_dialog.h"
#include "core/widgets/overlay_page.h"
#include "core/widgets/password_generator_dialog.h"
#include "features/audit_log/presentation/audit_log_page.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/two_factor_page.h"
#include "features/devices/presentation/devices_page.h"
#include "features/emergency_access/presentation/emergency_access_page.h"
#include "features/emergency_access/presentation/invite_contact_dialog.h"
#include "features/server_config/presentation/server_setup_page.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/local_vault/data/local_backup_dialogs.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault_modes/presentation/local_migration_dialog.h"
#include "features/local_vault/presentation/local_setup_page.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/lock/presentation/lock_screen.h"
#include "features/tray/domain/tray_labels.h"
#include "features/tray/domain/tray_menu.h"
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/vault_statistics_page.h"
#include "l10n/app_localizations.h"
#include "shell/olvarin_app_main.h"
#include "platform/preferences/preferences_store.h"
#include "support/account_check_fixture.h"
#include "support/fake_vault_store.h"
#include "support/dismissed_prompt_keychain.h"
#include "support/fake_lan_discovery.h"
#include "support/in_memory_keychain.h"
#include "support/waiting_keychain.h"
#include "support/scripted_file_dialogs.h"
#include "support/seeded_vault_notifier.h"
#include "support/sign_in_fixture.h"
#include "support/vault_items.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

// The two sizes differ in width only, so any difference in layout between their pictures comes
// from the width.
const QSize kWindow(1200, 800);
const QSize kNarrowWindow(480, 800);
// A fixed date, so that pictures of the same screen taken on different days agree.
const QDateTime kShotDate(QDate(2026, 3, 14), QTime(9, 30));

// What the pictures of one run have in common. Each screen function adds its own name to it in
// save(). The theme here is only text, for the file name and the stored preference; the look
// itself is set by AppTheme::apply() or a ThemeTransition.
struct Shot
{
    QString folder;
    QString language;
    QString theme;
};

// Waits for a condition, letting events run; false when it never came.
bool waitUntil(const std::function<bool()> &condition, int ms = 15000)
{
    // Most callers drop the result and look at the object they waited for instead, so a condition
    // that never comes costs 15 seconds and does not stop the run.
    return QTest::qWaitFor(condition, ms);
}

// Handling a layout request can post another one to the parent's layout, so the requests are
// flushed three times. The 300 ms of event loop after that leave time for painting and short
// animations.
void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::qWait(300);
}

// Accepts null and reports the screen as not shown, so callers can pass the result of a lookup
// straight in and the run goes on with the next screen. Written paths go to stdout, problems to
// stderr. The folder must exist already, which main() sees to. With folder "out", language "de"
// and theme "dark", the generator becomes out/de-dark-generator.png.
void save(const Shot &shot, const QString &screen, QWidget *widget)
{
    if (!widget) {
        std::fprintf(stderr, "%s: not shown\n", qPrintable(screen));
        return;
    }
    settle();
    const QString path = QStringLiteral("%1/%2-%3-%4.png").arg(shot.folder, shot.language, shot.theme, screen);
    // grab() renders this widget and its children only. A separate window lying over it, such as a
    // dialog or a menu, is not in the picture and needs a save() of its own.
    if (widget->grab().save(path))
        std::printf("%s\n", qPrintable(path));
    else
        std::fprintf(stderr, "%s: not written\n", qPrintable(path));
}

// Looks for a child of type T, by object name if one is given, until it exists and is visible. The
// search is repeated on each poll because the child may be created late. After the time limit it
// returns the last lookup: null when nothing matched, otherwise the child even if it is still
// hidden.
template<typename T>
T *shownChild(QObject *parent, const char *name = nullptr)
{
    T *found = nullptr;
    waitUntil([&] {
        found = name ? parent->findChild<T *>(QLatin1String(name)) : parent->findChild<T *>();
        return found && found->isVisible();
    });
    return found;
}

// Gives the caller's root its size and language before it is shown, so the first layout already
// has both. A child created after this call stays hidden, as Qt does with children added to a
// visible parent, until it is shown explicitly or a layout shows it.
QWidget *windowOfRoot(QWidget &root, const QString &language)
{
    root.resize(kWindow);
    new LocalizationScope(&root, language);
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    return &root;
}

// Qt's own file dialog as the backup, the CSV export and the CSV import open it, over a folder
// with a file of each kind.
void fileDialogs(const Shot &shot)
{
    QTemporaryDir dir;
    // A folder name that reads the same in every language.
    QDir(dir.path()).mkdir(QStringLiteral("2026"));
    // size is the whole length including start: the backup is its 16 header bytes plus 40944
    // filler bytes, 40960 in all. Its explicit length of 16 keeps the zero byte that ends the
    // SQLite header, since the visible text has only 15 characters.
    const auto write = [&](const QString &name, int size, const QByteArray &start = {}) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(start + QByteArray(size - start.size(), 'x'));
    };
    write(QStringLiteral("olvarin_export.csv"), 1536);
    // A backup is an SQLite file, and its kind is told from its first bytes.
    write(QStringLiteral("olvarin_backup.db"), 40960, QByteArray("SQLite format 3", 16));
    write(QStringLiteral("items.json"), 2, "{}");
    write(QStringLiteral("notes.txt"), 12);
    QWidget root;
    windowOfRoot(root, shot.language);
    const auto l = lookupAppLocalizations(shot.language);
    struct Kind
    {
        QString screen;
        FileChoice choice;
    };
    const QList<Kind> kinds{
        {QStringLiteral("file_dialog_backup"),
         {FileChoice::Purpose::Save, l->standaloneBackupSaveTitle(), dir.filePath(QStringLiteral("olvarin_backup.db")),
          FileChoice::Format::VaultBackup}},
        {QStringLiteral("file_dialog_export"),
         {FileChoice::Purpose::Save, l->exportSaveDialogTitle(), dir.filePath(QStringLiteral("olvarin_export.csv")),
          FileChoice::Format::Csv}},
        {QStringLiteral("file_dialog_import"),
         {FileChoice::Purpose::Open, l->csvImportOpenTitle(), QString(), FileChoice::Format::Csv}},
    };
    for (const Kind &kind : kinds) {
        // The task is kept and not awaited yet, because the dialog has to be photographed while
        // the choice is still open. Awaiting it here would wait for an answer nobody gives.
        QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(&root, kind.choice);
        QFileDialog *dialog = nullptr;
        // The assignment sits inside the condition, so dialog holds the latest lookup after the
        // wait and null means that none was ever created.
        waitUntil([&] { return (dialog = root.findChild<QFileDialog *>()) && dialog->isVisible(); });
        if (!dialog)
            continue;
        // Puts each kind in the same folder, including the import, which suggests no path. The
        // wait after it gives the dialog time to read the directory.
        dialog->setDirectory(dir.path());
        QTest::qWait(800);
        save(shot, kind.screen, dialog);
        // Closing the dialog answers the pending choice, so the task can be awaited to its end
        // before the next kind opens. The empty choice it yields is dropped.
        dialog->reject();
        (void)awaitTask(std::move(choosing));
    }
}

// The vault page with two refused changes, and the new item's type picker over it.
void vaultPage(const Shot &shot)
{
    VaultPageFixture f;
    auto *page = serverVaultPage(*f.container, f.root.get());
    auto *layout = new QVBoxLayout(f.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // Set before load() and before the window is shown, so the first picture already has both
    // changes. Their item ids, "1" and "2", are those of the two shells loaded next.
    f.store->v.refusedWrites = {
        RefusedWrite{1, QStringLiteral("1"), QStringLiteral("Forge"), RefusedWrite::Reason::OutOfDate, 409},
        RefusedWrite{2, QStringLiteral("2"), QStringLiteral("Bank"), RefusedWrite::Reason::NotSaved, 400}};
    f.store->load({FakeVaultStore::shell(QStringLiteral("1"), QStringLiteral("Forge")),
                   FakeVaultStore::shell(QStringLiteral("2"), QStringLiteral("Bank"))});
    // The fixture's root already has a LocalizationScope, so its language is switched here and no
    // second scope is added. The search is limited to direct children so that it finds the root's
    // own scope and not one further down in the page.
    f.root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)->setPreferredLocale(shot.language);
    f.root->resize(kWindow);
    f.root->show();
    (void)QTest::qWaitForWindowExposed(f.root.get());
    QTest::qWait(500);
    save(shot, QStringLiteral("refused_banner"), f.root.get());
    if (auto *newItem = page->findChild<QToolButton *>(QStringLiteral("newItem"))) {
        // The click returns while the picker is open. The dialog is then searched from the window,
        // since it need not be a child of the page.
        newItem->click();
        save(shot, QStringLiteral("new_item_picker"), shownChild<QDialog>(page->window()));
    }
}

// The lock screen of a signed-in account whose vault is locked.
void lockScreen(const Shot &shot)
{
    SignInFixture f;
    // Stored before the lock screen is built, so the account is on record when the screen reads
    // it.
    QCoro::waitFor(f.storage->saveUserEmail(QStringLiteral("ann@example.com")));
    QWidget root;
    windowOfRoot(root, shot.language);
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding a widget to the layout of a visible window also shows it, through the event loop.
    // That is why there is no show() here, only a wait.
    layout->addWidget(new LockScreen(*f.container, &root));
    QTest::qWait(300);
    save(shot, QStringLiteral("lock_screen"), &root);
}

// The menu as the tray icon builds it from its entries: a submenu per favourite.
void fillTrayMenu(QMenu *menu, const QList<TrayMenuEntry> &entries)
{
    // Keeps the order of the entries. An entry with children becomes a submenu, filled by the same
    // function, and its own enabled flag is not applied; only plain entries carry that flag over
    // to their action.
    for (const TrayMenuEntry &entry : entries) {
        if (entry.isSeparator())
            menu->addSeparator();
        else if (!entry.children.isEmpty())
            fillTrayMenu(menu->addMenu(entry.caption), entry.children);
        else
            menu->addAction(entry.caption)->setEnabled(entry.enabled);
    }
}

// The tray menu of an unlocked vault with two favourites, and its locked form.
void trayMenus(const Shot &shot)
{
    QWidget root;
    windowOfRoot(root, shot.language);
    // The labels come from the root's localisation, so the root must have its scope before this
    // line.
    const TrayLabels labels = TrayLabels::from(*AppLocalizations::of(&root));
    QList<VaultItem> favourites;
    for (const QString &name : {QStringLiteral("Forge"), QStringLiteral("Bank")}) {
        VaultItem item = standaloneTestItem(name);
        item.id = name;
        item.favorite = true;
        favourites.append(item);
    }
    // The same favourites go in both times, so what the locked menu leaves out is decided by
    // TrayMenu::build() alone.
    for (const bool locked : {false, true}) {
        QMenu menu;
        // By default QMenu merges neighbouring separators and hides those at either end. With that
        // off, the picture shows each separator build() produced.
        menu.setSeparatorsCollapsible(false);
        fillTrayMenu(&menu, TrayMenu::build(locked, favourites, labels));
        // popup() returns at once, whereas exec() would hold the function until the menu closed.
        menu.popup(root.mapToGlobal(QPoint(40, 40)));
        (void)QTest::qWaitForWindowExposed(&menu);
        save(shot, locked ? QStringLiteral("tray_menu_locked") : QStringLiteral("tray_menu"), &menu);
        menu.hide();
    }
}

// The vault page with the server down (the offline banner with its reason and Retry) and a
// card open in the detail panel, its expiry as the language writes a month and year.
void offlineCard(const Shot &shot)
{
    VaultPageFixture f;
    auto *page = serverVaultPage(*f.container, f.root.get());
    auto *layout = new QVBoxLayout(f.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    HttpRequest sync;
    sync.path = QStringLiteral("/api/sync");
    // The offline state is written straight into the fake store together with a ready-made
    // exception, so no connection is attempted. The exception takes the request it is about, hence
    // the small HttpRequest above.
    f.store->v.isOffline = true;
    f.store->v.offlineReason = std::make_exception_ptr(HttpException(HttpException::Kind::ConnectionError, sync));
    VaultItem card;
    card.id = QStringLiteral("2");
    card.type = CipherType::Card;
    card.name = QStringLiteral("Visa");
    card.card = CardDetails{QStringLiteral("Ann Example"), QStringLiteral("Visa"), QStringLiteral("4111111111111111"),
                            QStringLiteral("7"),           QStringLiteral("2030"), QStringLiteral("123")};
    // The card is handed over twice, whole in items and as a shell in the list for load(). Both
    // carry the same id, the one selected below. "Forge" is never opened here and has only a
    // shell.
    f.store->items.append(card);
    f.store->load({FakeVaultStore::shell(QStringLiteral("1"), QStringLiteral("Forge")),
                   FakeVaultStore::shell(card.id, card.name, {}, CipherType::Card)});
    f.root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)->setPreferredLocale(shot.language);
    f.root->resize(kWindow);
    f.root->show();
    (void)QTest::qWaitForWindowExposed(f.root.get());
    page->browsing().selectItem(card.id);
    QTest::qWait(500);
    save(shot, QStringLiteral("offline_banner_card_expiry"), f.root.get());
}

// A move to the trash whose answer never came, and the change tried behind it before the next
// sync: the snack bar's two texts.
void unconfirmedChanges(const Shot &shot)
{
    VaultPageFixture f;
    auto *page = serverVaultPage(*f.container, f.root.get());
    auto *layout = new QVBoxLayout(f.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    f.store->load({FakeVaultStore::shell(QStringLiteral("1"), QStringLiteral("Forge")),
                   FakeVaultStore::shell(QStringLiteral("2"), QStringLiteral("Bank"))});
    f.root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)->setPreferredLocale(shot.language);
    f.root->resize(kWindow);
    f.root->show();
    (void)QTest::qWaitForWindowExposed(f.root.get());
    page->browsing().selectItem(QStringLiteral("1"));
    // The store is told which item's change fails, and the loop below sets the code it fails with.
    // The code must be set before the click that provokes it.
    f.store->failingId = QStringLiteral("1");
    for (const char *code : {"write_unconfirmed", "write_waits_for_earlier"}) {
        f.store->failingCode = QString::fromLatin1(code);
        // Looked up again in each round, as the panel may have been rebuilt after the last click.
        // Without the button neither text can be provoked, so the function ends there.
        auto *trash = shownChild<QAbstractButton>(page, "moveToTrash");
        if (!trash) {
            std::fprintf(stderr, "%s: no trash button\n", code);
            return;
        }
        trash->click();
        QTest::qWait(400);
        save(shot, QStringLiteral("snack_%1").arg(QString::fromLatin1(code)), f.root.get());
        // Gives the message time to leave before the next click brings up the other one.
        QTest::qWait(4500);
    }
}

// The vault page of each mode as a wide window and as a narrow one lay it out, an item selected.
void vaultLayouts(const Shot &shot)
{
    // Resizes one and the same window, so the selected item stays selected in both pictures.
    // "server_vault_page" gives server_vault_page_wide and server_vault_page_narrow.
    const auto wideAndNarrow = [&](QWidget &root, const QString &screen) {
        for (const QSize &size : {kWindow, kNarrowWindow}) {
            root.resize(size);
            QTest::qWait(500);
            save(shot, screen + (size == kWindow ? QStringLiteral("_wide") : QStringLiteral("_narrow")), &root);
        }
    };
    {
        // The enclosing block ends the server fixture, with its window, before the local
        // environment is set up.
        VaultPageFixture f;
        auto *page = serverVaultPage(*f.container, f.root.get());
        auto *layout = new QVBoxLayout(f.root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        VaultItem mail = standaloneTestItem(QStringLiteral("mail"));
        mail.id = QStringLiteral("mail");
        mail.revisionDate = kShotDate;
        f.store->items.append(mail);
        f.store->load({FakeVaultStore::shell(QStringLiteral("mail"), QStringLiteral("mail")),
                       FakeVaultStore::shell(QStringLiteral("2"), QStringLiteral("Bank"))});
        f.root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)
            ->setPreferredLocale(shot.language);
        f.root->resize(kWindow);
        f.root->show();
        (void)QTest::qWaitForWindowExposed(f.root.get());
        page->browsing().selectItem(QStringLiteral("mail"));
        wideAndNarrow(*f.root, QStringLiteral("server_vault_page"));
    }
    LocalTestEnv env;
    // The order matters: the mode is chosen first, then the vault is created, and only then are
    // items stored in it.
    env.chooseLocalMode();
    (void)awaitTask(env.auth().createVault(kLocalVaultPassword));
    // The loop takes copies, so each item can be given the fixed date before it is stored.
    for (VaultItem item : {standaloneTestItem(QStringLiteral("mail")),
                           standaloneTestItem(QStringLiteral("memo"), CipherType::SecureNote)}) {
        item.revisionDate = kShotDate;
        (void)awaitTask(env.store().store(item));
    }
    QWidget root;
    // Declared after the root, so it is destroyed before it.
    LocalizationScope scope(&root, shot.language, {shot.language});
    auto *page = localVaultPage(*env.container, &root);
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    root.resize(kWindow);
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    VaultBrowsing &browsing = page->browsing();
    for (const VaultItemShell &shell : browsing.view().filteredShells) {
        // No id was set on the stored items here, unlike in the server case, so the one to open is
        // found by its name.
        if (shell.name == QLatin1String("mail"))
            browsing.selectItem(shell.id);
    }
    wideAndNarrow(root, QStringLiteral("local_vault_page"));
}

// The statistics page of a small vault, each kind of item once and a login with an address, over
// a window of its own.
struct StatisticsScreen
{
    // The order of the members is also their lifetime: they are destroyed from last to first. The
    // window with the page in it goes before the container the page was opened on, and the
    // container before its storage.
    TestStorage storage;
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    QWidget *page = nullptr;

    explicit StatisticsScreen(const QString &language)
    {
        const VaultItem login = loginItem(QStringLiteral("l"), QStringLiteral("pw"), QStringLiteral("ann"),
                                          {QStringLiteral("https://example.com")});
        // The notifier is seeded with a loaded vault of two items, so the page has figures without
        // any server.
        container = storage.container({seededServerVaultNotifier(loadedVault({login, noteItem(QStringLiteral("n"))}))});
        windowOfRoot(root, language);
        page = VaultStatisticsPage::open(&root, *container);
        QTest::qWait(1000);
    }
};

// The screens shown while the theme switches to the other brightness and back, each shot after
// either switch: the server vault page offline with an item open, the local vault page, the local
// set-up screen, the settings page and the statistics page over the vault.
void liveSwitch(const Shot &shot, bool dark)
{
    ThemeTransition theme(qApp);
    // The starting theme is set before any window exists. The windows below are built once and
    // stay open through both switches, so the later pictures show how living widgets follow a
    // change of theme and not how fresh ones look.
    theme.transitionTo(dark);
    VaultPageFixture f;
    auto *layout = new QVBoxLayout(f.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    VaultPage *page = serverVaultPage(*f.container, f.root.get());
    layout->addWidget(page);
    HttpRequest sync;
    sync.path = QStringLiteral("/api/sync");
    f.store->v.isOffline = true;
    f.store->v.offlineReason = std::make_exception_ptr(HttpException(HttpException::Kind::ConnectionError, sync));
    VaultItem mail = standaloneTestItem(QStringLiteral("mail"));
    mail.id = QStringLiteral("mail");
    mail.revisionDate = kShotDate;
    f.store->items.append(mail);
    f.store->load({FakeVaultStore::shell(QStringLiteral("mail"), QStringLiteral("mail")),
                   FakeVaultStore::shell(QStringLiteral("2"), QStringLiteral("Bank"))});
    f.root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)->setPreferredLocale(shot.language);
    f.root->resize(kWindow);
    f.root->show();
    (void)QTest::qWaitForWindowExposed(f.root.get());
    page->browsing().selectItem(QStringLiteral("mail"));

    LocalTestEnv env;
    env.chooseLocalMode();
    (void)awaitTask(env.auth().createVault(kLocalVaultPassword));
    VaultItem memo = standaloneTestItem(QStringLiteral("memo"), CipherType::SecureNote);
    memo.revisionDate = kShotDate;
    (void)awaitTask(env.store().store(memo));
    QWidget local;
    LocalizationScope localScope(&local, shot.language, {shot.language});
    auto *localLayout = new QVBoxLayout(&local);
    localLayout->setContentsMargins(0, 0, 0, 0);
    localLayout->addWidget(localVaultPage(*env.container, &local));
    local.resize(kWindow);
    local.show();
    (void)QTest::qWaitForWindowExposed(&local);

    // A local environment of its own, in which no vault is created, because that is the state the
    // set-up page is for.
    LocalTestEnv setupEnv;
    QWidget setup;
    LocalizationScope setupScope(&setup, shot.language, {shot.language});
    auto *setupLayout = new QVBoxLayout(&setup);
    setupLayout->setContentsMargins(0, 0, 0, 0);
    setupLayout->addWidget(new LocalSetupPage(*setupEnv.container, &setup));
    setup.resize(kWindow);
    setup.show();
    (void)QTest::qWaitForWindowExposed(&setup);

    SettingsTestEnv settings(QStringLiteral("server"));
    settings.root.findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)
        ->setPreferredLocale(shot.language);
    // Taller than the other windows, so more of the page fits into one picture. The host is given
    // the same size explicitly.
    settings.root.resize(760, 1400);
    settings.host->resize(760, 1400);
    settings.open();

    StatisticsScreen statistics(shot.language);

    // The suffix keeps the rounds apart. A run in light writes statistics, then
    // statistics_switched_to_dark, then statistics_switched_to_light.
    const auto shootAll = [&](const QString &suffix) {
        save(shot, QStringLiteral("server_vault_offline") + suffix, f.root.get());
        save(shot, QStringLiteral("local_vault_page") + suffix, &local);
        save(shot, QStringLiteral("local_setup") + suffix, &setup);
        save(shot, QStringLiteral("settings_page") + suffix, &settings.root);
        // The foot of the settings page, scrolled into view.
        QWidget *foot = settings.root.findChild<QWidget *>(QStringLiteral("resetSection"));
        // Climbs from the foot to the nearest scroll area around it. If either is missing, area
        // ends as null, the cast below gives null too, and only this picture is left out.
        QWidget *area = foot;
        while (area && !qobject_cast<QScrollArea *>(area))
            area = area->parentWidget();
        if (auto *scroll = qobject_cast<QScrollArea *>(area)) {
            scroll->ensureWidgetVisible(foot);
            settle();
            save(shot, QStringLiteral("settings_foot") + suffix, &settings.root);
            // Back to the top, so that the next round's settings_page picture starts from the same
            // position.
            scroll->verticalScrollBar()->setValue(0);
            settle();
        }
        save(shot, QStringLiteral("statistics") + suffix, statistics.page);
    };
    shootAll(QString());
    // The second switch leads back to the starting theme, so the screens taken after this function
    // get the look main() applied.
    for (const bool to : {!dark, dark}) {
        theme.transitionTo(to);
        // Grabbing during the fade would mix the old look with the new one.
        waitUntil([&] { return !theme.isSwitching(); });
        shootAll(QStringLiteral("_switched_to_") + (to ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

// The second sign-in step after a wrong code: the message stays under the emptied field.
void twoFactorWrongCode(const Shot &shot)
{
    SignInFixture f;
    (void)awaitTask(f.container->future(authNotifierProvider));
    // With providers set, the fake repository answers even the correct password with a second
    // step.
    f.repository->twoFactorProviders = {TwoFactorProvider::Authenticator, TwoFactorProvider::Email};
    // Whether login() throws does not matter here. The outcome is read from the notifier's state
    // below, so an exception is dropped.
    try {
        awaitTask(f.container->read(authNotifierProvider.notifier)
                      .login(QStringLiteral("ann@example.com"), f.repository->correctPassword, false));
    } catch (...) {
    }
    // A state that is still loading or has failed counts as idle, so the check for the second step
    // fails and is reported. asked points into this local copy, which therefore has to live as
    // long as asked is used.
    const AuthState state = f.container->read(authNotifierProvider).valueOrNull().value_or(AuthState(AuthStateIdle{}));
    const auto *asked = std::get_if<AuthStateTwoFactorRequired>(&state);
    if (!asked) {
        std::fprintf(stderr, "two_factor_wrong_code: no second step\n");
        return;
    }
    QWidget root;
    windowOfRoot(root, shot.language);
    auto *page = new TwoFactorPage(*f.container, *asked, &root);
    page->resize(kWindow);
    page->show();
    if (auto *code = page->findChild<QLineEdit *>(QStringLiteral("codeField")))
        code->setText(QStringLiteral("000000"));
    if (auto *verify = page->findChild<QPushButton *>(QStringLiteral("verifyButton")))
        verify->click();
    // The label only decides whether there is a picture: when none is found, save() gets null and
    // reports the screen as not shown. The picture itself is of the whole window.
    save(shot, QStringLiteral("two_factor_wrong_code"), shownChild<QLabel>(page, "codeError") ? &root : nullptr);
}

// The number makes the ids distinct: 3 gives "e3" and "t3". The timestamp is constant, so pictures
// from different days agree.
QJsonObject auditEntry(int n, const QString &action, const QString &detail)
{
    return {{"id", QStringLiteral("e%1").arg(n)},
            {"action", action},
            {"targetId", QStringLiteral("t%1").arg(n)},
            {"detail", detail},
            {"timestamp", "2026-12-01T10:15:30Z"}};
}

void auditLog(const Shot &shot)
{
    AccountCheckFixture f(std::nullopt);
    // The details cover an address, plain text and an empty value, each with an action of its own,
    // so the picture shows a row for each form.
    f.server.setAuditEntries({auditEntry(1, "auth.login", "ip=192.168.1.20"),
                              auditEntry(2, "vault.cipher.update", "ip=192.168.1.20"),
                              auditEntry(3, "vault.sync", "details"), auditEntry(4, "vault.cipher.delete", ""),
                              auditEntry(5, "auth.logout", "")});
    QWidget root;
    windowOfRoot(root, shot.language);
    // The root has no layout, so the host is sized and shown by hand. The page opens over the
    // host, and the wait below leaves time for the entries to arrive.
    auto *host = new QWidget(&root);
    host->resize(kWindow);
    host->show();
    AuditLogPage::open(host, *f.container);
    QTest::qWait(1500);
    save(shot, QStringLiteral("audit_log"), &root);
}

// The page over the contacts the environment serves, once they are listed.
EmergencyAccessPage *openEmergencyPage(QWidget &root, EmergencyAccessEnv &env, const Shot &shot)
{
    // The contacts must be served before this call, because the page asks for them once it is
    // open. Both callers do so.
    windowOfRoot(root, shot.language);
    auto *page = EmergencyAccessPage::open(&root, *env.container);
    QTest::qWait(1500);
    return page;
}

// Two recoveries under way: one whose wait runs, one whose wait is over while the server has not
// approved it yet.
void emergencyRecoveries(const Shot &shot)
{
    EmergencyAccessEnv env;
    QJsonObject running = contactRecord(QStringLiteral("running"), 3);
    // The dates are counted from the environment's clock and not the system's: two days ahead for
    // the wait that runs, one day back for the one that is over.
    running.insert(QStringLiteral("RecoveryValidAt"), env.clock->now().addDays(2).toString(Qt::ISODate));
    QJsonObject over = contactRecord(QStringLiteral("over"), 3);
    over.insert(QStringLiteral("RecoveryValidAt"), env.clock->now().addDays(-1).toString(Qt::ISODate));
    env.serve({running, over});
    QWidget root;
    openEmergencyPage(root, env, shot);
    save(shot, QStringLiteral("emergency_recoveries"), &root);
}

void emergencyAccess(const Shot &shot)
{
    EmergencyAccessEnv env;
    // An empty list of contacts, which is when the page shows its introduction.
    env.serve({});
    QWidget root;
    EmergencyAccessPage *page = openEmergencyPage(root, env, shot);
    save(shot, QStringLiteral("emergency_intro"), &root);
    // The dialog lives on the stack with the page as its parent. It is destroyed before the root,
    // and so leaves its parent in time not to be deleted a second time.
    InviteContactDialog dialog(*env.container, page);
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    save(shot, QStringLiteral("emergency_add_contact"), &dialog);
}

void devices(const Shot &shot)
{
    DevicesEnv env;
    // Both names are longer than a usual device name, so the picture shows how the card copes with
    // them.
    const QString name = QStringLiteral("Workstation in the basement office beside the colour printer");
    QJsonObject here = deviceRecord(kThisDevice, 10, true);
    here.insert("name", name);
    QJsonObject phone = deviceRecord(QStringLiteral("phone"), 1);
    phone.insert("name", QStringLiteral("Pixel 9 Pro of the whole family, kept in the kitchen drawer"));
    env.server.setDevices({here, phone});
    QWidget root;
    windowOfRoot(root, shot.language);
    auto *host = new QWidget(&root);
    host->resize(kWindow);
    host->show();
    DevicesPage::open(host, *env.container);
    QTest::qWait(1500);
    save(shot, QStringLiteral("device_card"), &root);
}

// Lets the system pick a free port, notes it and closes it again, so a connection to the address
// is refused at once and no time-out has to pass. Nothing reserves the port afterwards: this holds
// as long as no other program takes it.
QString closedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Adds a storage with an in-memory keychain to the overrides of the fake LAN discovery. The
// members build on each other from top to bottom, the preferences on the folder and the storage on
// the preferences, and C++ initialises them in the order of declaration, so that order must stay.
struct ServerSetupEnv : FakeLanDiscovery
{
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(
        dir.filePath(QStringLiteral("olvarin.ini")));
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>(
        preferences, std::make_shared<InMemoryKeychain>());
    std::vector<Override> all()
    {
        std::vector<Override> list = overrides();
        list.push_back(secureStorageProvider.overrideWithValue(storage));
        return list;
    }
};

void serverSetup(const Shot &shot)
{
    ServerSetupEnv env;
    ProviderContainer container{env.all()};
    // The configuration is loaded before the page that reads it is built.
    QCoro::waitFor(container.future(serverConfigProvider));
    QWidget root;
    windowOfRoot(root, shot.language);
    auto *page = new ServerSetupPage(container, &root);
    page->resize(kWindow);
    page->show();
    if (auto *field = page->findChild<QLineEdit *>(QStringLiteral("internalUrlField")))
        field->setText(closedAddress());
    if (auto *field = page->findChild<QLineEdit *>(QStringLiteral("externalUrlField")))
        field->setText(closedAddress());
    if (auto *test = page->findChild<QPushButton *>(QStringLiteral("testButton")))
        test->click();
    // Only waits for the panel to appear, and the result is not needed. The three seconds after it
    // leave time for the checks of both addresses to finish.
    shownChild<QWidget>(page, "connectivityPanel");
    QTest::qWait(3000);
    save(shot, QStringLiteral("server_setup_connectivity"), &root);
}

// The settings page of a local vault, shown in the other theme and switched to this one while
// open; then the migration to a server, up to the second factor it asks for.
void settingsAndMigration(const Shot &shot, bool dark)
{
    MigrationTestServer server;
    server.start();
    const QJsonObject account = migrationTestAccount();
    // The token route refuses both steps, in two ways. Without a twoFactorToken it names a
    // provider, which makes the dialog ask for a code. With one it answers a plain invalid_grant,
    // which the dialog shows as a wrong code. No sign-in succeeds, so the migration stops at its
    // second step.
    server.addRoute(
        "POST", "/identity/connect/token",
        [account](const TestHttpRequest &request) {
            const QUrlQuery form = request.form();
            if (form.queryItemValue("twoFactorToken").isEmpty())
                return TestHttpResponse::json(400, R"({"error":"invalid_grant","TwoFactorProviders":["0"]})");
            return TestHttpResponse::json(400, R"({"error":"invalid_grant"})");
        },
        false);
    LocalTestEnv env({localBackupDialogsProvider.overrideWithValue(std::make_shared<ScriptedBackupDialogs>()),
                      dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>())});
    // Written before the mode and the server configuration are awaited below. The address is the
    // test server's own, so the server has to be started first.
    env.preferences->setValue("sv_vault_mode", vaultModeText(VaultMode::Local));
    env.preferences->setValue("sv_server_internal_url", server.baseUrl());
    (void)awaitTask(env.auth().createVault(kLocalVaultPassword));
    (void)awaitTask(env.store().store(standaloneTestItem(QStringLiteral("alpha"))));
    QWidget root;
    LocalizationScope scope(&root, shot.language, {shot.language});
    auto *vaultPage = localVaultPage(*env.container, &root);
    root.resize(kWindow);
    vaultPage->resize(kWindow);
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    (void)awaitTask(env.container->future(vaultModeProvider));
    (void)awaitTask(env.container->future(serverConfigProvider));
    QTest::qWait(500);
    save(shot, QStringLiteral("local_vault_page"), &root);
    SettingsPage *settings = SettingsPage::open(vaultPage, *env.container, SettingsPageLinks{});
    // As the application does on a choice: the choice is stored and the theme moves to it with
    // the fade of the old look, while the page stays open.
    ThemeTransition transition(qApp);
    transition.transitionTo(dark);
    const auto choose = [&](bool toDark) {
        if (auto *choice = settings->findChild<QAbstractButton *>(toDark ? "themeDark" : "themeLight"))
            choice->click();
        transition.transitionTo(toDark);
        waitUntil([&] { return !transition.isSwitching(); });
        QTest::qWait(300);
    };
    // In a dark run this switches to light, for a picture ending in _to_light, and then back to
    // dark. The page ends in the run's own theme, which the migration pictures after it need.
    choose(!dark);
    save(shot, QStringLiteral("settings_after_theme_switch_to_") + (dark ? "light" : "dark"), &root);
    choose(dark);
    save(shot, QStringLiteral("settings_after_theme_switch"), &root);

    if (auto *row = settings->findChild<SettingsLinkRow *>(QStringLiteral("migrateRow")))
        row->press();
    auto *dialog = shownChild<LocalMigrationDialog>(&root);
    // The lookups that follow use their results unchecked, so nothing may go on without the
    // dialog.
    if (!dialog)
        return;
    dialog->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(account["email"].toString());
    dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(account["password"].toString());
    dialog->findChild<QPushButton *>(QStringLiteral("migrateButton"))->click();
    // The field appears only after the server's first refusal has come back. If it does not, the
    // dialog is still saved as it stands, and the step with the wrong code is left out.
    auto *code = shownChild<QLineEdit>(dialog, "codeField");
    save(shot, QStringLiteral("migration_two_factor"), dialog);
    if (code) {
        // Any code will do, since the route refuses whatever token it gets. The same button sends
        // both steps.
        code->setText(QStringLiteral("111111"));
        dialog->findChild<QPushButton *>(QStringLiteral("migrateButton"))->click();
        save(shot, QStringLiteral("migration_wrong_code"), shownChild<QLabel>(dialog, "codeError") ? dialog : nullptr);
    }
    dialog->reject();
}

// The first screen while the keyring asks for its password, in the stored language and theme,
// and the start-up box once it has waited its bound.
void startupWait(const Shot &shot)
{
    QTemporaryDir config;
    // The variable belongs to the whole process and the screens after this one read it too, so the
    // old value is put back at the end. If it was unset it comes back empty, which the XDG rules
    // treat alike.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // These short-lived stores write into the temporary folder, so the variable must be set before
    // them and the start-up run after them.
    PreferencesStore().setValue(QStringLiteral("sv_preferred_locale"), shot.language);
    PreferencesStore().setValue(QStringLiteral("sv_theme_mode"), shot.theme);
    for (const KeychainWait why : {KeychainWait::NeedsNewKeyring, KeychainWait::Locked}) {
        auto keychain = std::make_shared<WaitingKeychain>(why);
        QMainWindow window;
        window.resize(kWindow);
        OlvarinStartup startup;
        startup.keychain = [keychain] { return keychain; };
        // The locked keyring gives up after 3 seconds, well inside the 15 that shownChild() waits
        // for the box. The other case has 60, so it is still waiting when its picture is taken.
        startup.keychainTiming = {std::chrono::seconds(why == KeychainWait::Locked ? 3 : 60),
                                  std::chrono::milliseconds(0)};
        runOlvarinAppWith(&window, startup);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Waits for the line with the reason, so the window is not grabbed before it. The window
        // is saved either way.
        shownChild<QLabel>(&window, "startupReason");
        save(shot,
             why == KeychainWait::Locked ? QStringLiteral("startup_keyring_locked")
                                         : QStringLiteral("startup_keyring_new_password"),
             &window);
        if (why == KeychainWait::Locked) {
            auto *box = shownChild<QMessageBox>(&window);
            save(shot, QStringLiteral("startup_keyring_gave_up"), box);
            if (box)
                box->hide();
        }
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// As the application starts without a Secret Service: the box alone, in the stored language.
void startupError(const Shot &shot)
{
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // No socket exists at this path, so the connection to the session bus fails and with it the
    // search for a Secret Service.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/olvarin-screenshot-bus");
    PreferencesStore().setValue(QStringLiteral("sv_preferred_locale"), shot.language);
    QMainWindow window;
    window.show();
    // The application's normal start-up, not one with a keychain passed in as in the other
    // start-up screens, so the failure comes from the bus address set above.
    runOlvarinApp(&window);
    save(shot, QStringLiteral("startup_error"), shownChild<QMessageBox>(&window));
    // No second wait is needed, as save() was given the box after shownChild() had waited for it.
    if (auto *box = window.findChild<QMessageBox *>())
        box->hide();
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}

// The start-up box after the desktop's window for a new keyring's password was cancelled.
void startupKeyringRefused(const Shot &shot)
{
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    PreferencesStore().setValue(QStringLiteral("sv_preferred_locale"), shot.language);
    QMainWindow window;
    OlvarinStartup startup;
    // Stands in for the desktop's prompt: the keychain behaves as if the window for the new
    // password had been dismissed, so nobody has to cancel one.
    startup.keychain = [] { return std::make_shared<DismissedPromptKeychain>(KeychainWait::NeedsNewKeyring); };
    runOlvarinAppWith(&window, startup);
    window.show();
    save(shot, QStringLiteral("startup_keyring_refused"), shownChild<QMessageBox>(&window));
    if (auto *box = window.findChild<QMessageBox *>())
        box->hide();
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The settings page of a server vault with the cards the features place on it.
void serverSettings(const Shot &shot)
{
    SettingsTestEnv env(QStringLiteral("server"));
    env.root.findChild<LocalizationScope *>()->setPreferredLocale(shot.language);
    env.root.resize(kWindow);
    env.host->resize(kWindow);
    SettingsPage *page = env.open();
    QTest::qWait(500);
    // Scrolled to the rows that lead to the server account's pages and the placed cards.
    auto *scroll = page->findChild<QScrollArea *>();
    // Scrolls only when both the scroll area and the section exist, with 40 pixels of room above
    // and below the section. Otherwise the picture shows the page from its top.
    if (auto *cards = page->findChild<QWidget *>(QStringLiteral("passkeysSection")); scroll && cards)
        scroll->ensureWidgetVisible(cards, 0, 40);
    save(shot, QStringLiteral("settings_server"), page);
}

// The pages the settings page opens over itself, each reached through its row.
void settingsOverlays(const Shot &shot)
{
    SettingsTestEnv env(QStringLiteral("server"));
    env.root.findChild<LocalizationScope *>()->setPreferredLocale(shot.language);
    env.root.resize(kWindow);
    env.host->resize(kWindow);
    SettingsPage *page = env.open();
    QTest::qWait(300);
    // The first text of each pair is the object name of the row on the settings page, the second
    // the name of the picture. Renaming a row there has to be followed here.
    const QList<std::pair<const char *, QString>> rows{{"legalSectionRow", QStringLiteral("privacy_policy")},
                                                       {"importSectionRow", QStringLiteral("csv_import")},
                                                       {"otherVaultsSectionRow", QStringLiteral("third_party_vaults")},
                                                       {"secretsManagerSectionRow", QStringLiteral("secrets_manager")}};
    for (const auto &[row, screen] : rows) {
        auto *link = page->findChild<SettingsLinkRow *>(QLatin1String(row));
        // A missing row is reported and the remaining ones are still taken.
        if (!link) {
            std::fprintf(stderr, "%s: no row\n", row);
            continue;
        }
        link->press();
        QTest::qWait(800);
        save(shot, screen, page);
        // The opened pages are direct children of the settings page. They are dismissed before the
        // next row, so no picture has an earlier page lying over it.
        for (OverlayPage *over : page->findChildren<OverlayPage *>(Qt::FindDirectChildrenOnly))
            over->dismiss();
        QTest::qWait(100);
    }
}

// The statistics of a small vault.
void statistics(const Shot &shot)
{
    StatisticsScreen screen(shot.language);
    save(shot, QStringLiteral("statistics"), screen.page);
}

// The password generator over an empty window.
void generator(const Shot &shot)
{
    QWidget root;
    windowOfRoot(root, shot.language);
    // The callback receives the password a user would accept; none is accepted here, so it does
    // nothing. The dialog belongs to the root and is deleted with it.
    auto *dialog = new PasswordGeneratorDialog([](const QString &) {}, &root);
    dialog->show();
    save(shot, QStringLiteral("generator"), dialog);
}

// A card and an identity with every value filled, each on the item's page and in the editor
// (tall enough to show the whole form).
void itemScreens(const Shot &shot)
{
    VaultItem card;
    card.id = QStringLiteral("c");
    card.name = QStringLiteral("Visa");
    card.type = CipherType::Card;
    card.card = CardDetails{QStringLiteral("Ann Cole"), QStringLiteral("Visa"), QStringLiteral("4111111111111111"),
                            QStringLiteral("7"),        QStringLiteral("2030"), QStringLiteral("123")};
    VaultItem person;
    person.id = QStringLiteral("i");
    person.name = QStringLiteral("Ann");
    person.type = CipherType::Identity;
    IdentityDetails identity;
    identity.title = QStringLiteral("Dr");
    identity.firstName = QStringLiteral("Ann");
    identity.middleName = QStringLiteral("B.");
    identity.lastName = QStringLiteral("Cole");
    identity.address1 = QStringLiteral("1 Main St");
    identity.address2 = QStringLiteral("Flat 2");
    identity.address3 = QStringLiteral("Annex");
    identity.city = QStringLiteral("Springfield");
    identity.state = QStringLiteral("IL");
    identity.postalCode = QStringLiteral("62701");
    identity.country = QStringLiteral("US");
    identity.company = QStringLiteral("Acme");
    identity.email = QStringLiteral("ann@example.org");
    identity.phone = QStringLiteral("+1 555 0100");
    identity.ssn = QStringLiteral("123-45-6789");
    identity.username = QStringLiteral("annc");
    identity.passportNumber = QStringLiteral("P-1");
    identity.licenseNumber = QStringLiteral("L-1");
    person.identity = identity;
    // A password that expires within the day: "0 days" in the language's plural.
    VaultItem login = loginItem(QStringLiteral("l"), QStringLiteral("pw"), QStringLiteral("ann"),
                                {QStringLiteral("https://example.com")});
    // Counted from the real time and not from the fixed date, as the days left depend on the
    // current moment: 3600 seconds are less than a day, so zero whole days remain on any date.
    login.login->passwordExpiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QList<std::pair<QString, VaultItem>> items{{QStringLiteral("card"), card},
                                                     {QStringLiteral("identity"), person},
                                                     {QStringLiteral("login_expiring"), login}};
    for (const auto &[screen, item] : items) {
        // Each item gets a fixture of its own, so the editor opened for one does not lie over the
        // next.
        VaultPageFixture f;
        // The list stays empty: the item reaches the panel through setItem() and the editor as an
        // argument, not through a selection.
        f.store->load({});
        f.store->items.append(item);
        f.root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)
            ->setPreferredLocale(shot.language);
        f.root->resize(900, 1300);
        auto *layout = new QVBoxLayout(f.root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new VaultDetailPanel(*f.container, f.root.get());
        layout->addWidget(panel);
        f.root->show();
        (void)QTest::qWaitForWindowExposed(f.root.get());
        panel->setItem(item);
        QTest::qWait(500);
        save(shot, screen + QStringLiteral("_detail"), f.root.get());
        // Opens over the same window, so the picture of the panel has to be taken before this.
        VaultEditPage::open(f.root.get(), *f.container, item);
        QTest::qWait(500);
        save(shot, screen + QStringLiteral("_edit"), f.root.get());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The program's own name and the three required arguments make four. Anything after them names
    // the groups of screens to take.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s <folder> <language> <light|dark> [screen...]\n", argv[0]);
        return 2;
    }
    const Shot shot{args.at(1), args.at(2), args.at(3)};
    // Any theme text other than "dark" gives the light look, while the text itself still goes into
    // the file names.
    const bool dark = shot.theme == QLatin1String("dark");
    const QStringList only = args.mid(4);
    // With no names given, each group is taken. The names are those of the groups below and not of
    // the pictures: "vault" yields both refused_banner and new_item_picker.
    const auto wanted = [&](const char *name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    QDir().mkpath(shot.folder);
    if (!dark && wanted("startup"))
        startupError(shot);
    if (!dark && wanted("startup_refused"))
        startupKeyringRefused(shot);
    if (wanted("startup_wait"))
        startupWait(shot);
    // Comes after the start-up screens, which have to be taken before any theme is applied here,
    // and before all the others, which rely on it.
    AppTheme::apply(qApp, dark);
    if (wanted("files"))
        fileDialogs(shot);
    if (wanted("vault"))
        vaultPage(shot);
    if (wanted("offline"))
        offlineCard(shot);
    if (wanted("unconfirmed"))
        unconfirmedChanges(shot);
    if (wanted("lock"))
        lockScreen(shot);
    if (wanted("tray"))
        trayMenus(shot);
    if (wanted("layouts"))
        vaultLayouts(shot);
    if (wanted("live_switch"))
        liveSwitch(shot, dark);
    if (wanted("two_factor"))
        twoFactorWrongCode(shot);
    if (wanted("audit"))
        auditLog(shot);
    if (wanted("emergency"))
        emergencyAccess(shot);
    if (wanted("recoveries"))
        emergencyRecoveries(shot);
    if (wanted("devices"))
        devices(shot);
    if (wanted("server"))
        serverSetup(shot);
    if (wanted("settings"))
        settingsAndMigration(shot, dark);
    if (wanted("settings_server"))
        serverSettings(shot);
    if (wanted("statistics"))
        statistics(shot);
    if (wanted("overlays"))
        settingsOverlays(shot);
    if (wanted("generator"))
        generator(shot);
    if (wanted("items"))
        itemScreens(shot);
    // Says only that the run reached its end. Pictures that could not be taken are named on
    // stderr.
    return 0;
}
