#include "app/features/local_vault/local_vault_test_env.h"

#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault/domain/active_vault_statistics_notifier.h"
#include "features/vault/domain/vault_statistics.h"
#include "features/vault/presentation/vault_statistics_page.h"
#include "foundation/worker/worker_runner.h"
#include "support/held_worker_runner.h"
#include "support/seeded_vault_notifier.h"
#include "support/test_storage.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QtTest>

namespace {

// The texts of the labels of that name shown on the page (inside the widget named `within`).
QStringList shownTexts(QWidget *page, const char *name, const char *within = nullptr)
{
    QWidget *in = within ? page->findChild<QWidget *>(QLatin1String(within)) : page;
    QStringList out;
    if (!in)
        return out;
    for (QLabel *label : in->findChildren<QLabel *>(QLatin1String(name)))
        if (label->isVisibleTo(page))
            out << label->text();
    return out;
}

struct StatsFixture
{
    TestStorage storage;
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    LocalizationScope *scope;
    VaultStatisticsPage *page;

    explicit StatsFixture(std::optional<ServerVaultStateLoaded> vault, const QString &language = QStringLiteral("en"))
        : container(storage.container({seededServerVaultNotifier(std::move(vault))})),
          scope(new LocalizationScope(&root, language))
    {
        root.resize(700, 900);
        root.show();
        page = VaultStatisticsPage::open(&root, *container);
        // The figures are counted on a worker; the cases check what the page shows with them.
        // A case whose count never ends fails on what it then finds shown.
        (void)QTest::qWaitFor(
            [this] {
                const ActiveVaultStatistics shown = container->read(activeVaultStatisticsProvider);
                return !shown.vaultLoaded || shown.figures;
            },
            30000);
    }

    QStringList texts(const char *name, const char *within = nullptr) { return shownTexts(page, name, within); }
    bool shows(const char *name)
    {
        QWidget *w = page->findChild<QWidget *>(QLatin1String(name));
        return w && w->isVisibleTo(page);
    }
};

VaultItem withAttachment(VaultItem item, qint64 size)
{
    item.attachments = {AttachmentItem{"a1", "file.bin", size, QString(), std::nullopt}};
    return item;
}

} // namespace

// What the statistics page shows for the vault state.
class TestVaultStatisticsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lockedVaultShowsOnlyTheHint()
    {
        StatsFixture f(std::nullopt);
        QCOMPARE(f.texts("emptyText"), QStringList{"Unlock the vault to view statistics."});
        QVERIFY(!f.shows("overviewCard"));
    }

    // The figures are counted away from the page; until the first count ends it shows that it
    // is busy, not figures of nothing.
    void loadingUntilTheFirstCount()
    {
        TestStorage storage;
        auto workers = std::make_shared<HeldWorkerRunner>();
        const std::unique_ptr<ProviderContainer> container = storage.container(
            {seededServerVaultNotifier(loadedVault({noteItem("n")})), workerRunnerProvider.overrideWithValue(workers)});
        QWidget root;
        new LocalizationScope(&root, QStringLiteral("en"));
        root.resize(700, 900);
        root.show();
        VaultStatisticsPage *page = VaultStatisticsPage::open(&root, *container);
        QTRY_COMPARE(workers->heldCount(), 1);
        QVERIFY(page->findChild<QWidget *>("statisticsLoading")->isVisibleTo(page));
        QVERIFY(shownTexts(page, "statValue", "overviewCard").isEmpty());
        QVERIFY(shownTexts(page, "emptyText").isEmpty());

        workers->runHeld();
        QTRY_COMPARE(shownTexts(page, "statValue", "overviewCard"), (QStringList{"1", "0", "0"}));
        QVERIFY(!page->findChild<QWidget *>("statisticsLoading")->isVisibleTo(page));
    }

    void emptyVault()
    {
        StatsFixture f(loadedVault({}));
        QCOMPARE(f.texts("statValue", "overviewCard"), (QStringList{"0", "0", "0"}));
        QCOMPARE(f.texts("typeFigure"), QStringList(5, "0 · 0%"));
        QCOMPARE(f.texts("coveragePercent"), QStringList(6, "0%"));
        QCOMPARE(f.texts("statValue", "storageStat"), QStringList{"0 bytes"});
        QVERIFY(!f.shows("foldersCard"));
        QVERIFY(!f.shows("orgsCard"));
        QVERIFY(!f.shows("tagsCard"));
        QVERIFY(!f.shows("decryptBanner")); // nothing is left to decrypt
        QCOMPARE(f.texts("footerNote"),
                 QStringList{"Statistics are computed locally and are never sent to the server."});
    }

    void decryptionBannerAndPendingMarks()
    {
        const ServerVaultStateLoaded half =
            loadedVault({withAttachment(loginItem("a", "pw"), 1024), noteItem("n")}).copyWith({.decryptProgress = 0.5});
        StatsFixture f(half);
        QCOMPARE(f.texts("decryptBannerText"),
                 QStringList{"Decryption in progress: 50%. Some metrics will update when it completes."});
        QCOMPARE(f.page->findChildren<QLabel *>("pendingMark").size(), 5); // four rows and the attachments heading
        QCOMPARE(f.texts("statValue", "storageStat"), QStringList{"1.0 kB"});
        QCOMPARE(f.texts("noFolderItems"), QStringList{"2 items without folder"});
        QCOMPARE(f.texts("noFolders"), QStringList{"No folders defined."});

        StatsFixture done(half.copyWith({.decryptProgress = 1.0}));
        QVERIFY(!done.shows("decryptBanner"));
        QVERIFY(done.page->findChildren<QLabel *>("pendingMark").isEmpty());
    }

    void foldersOrganisationsAndTags()
    {
        VaultItem mail = noteItem("m");
        mail.folderId = "f1";
        mail.tags = {"work", "mail"};
        VaultItem bank = noteItem("b");
        bank.folderId = "f1";
        bank.tags = {"work"};
        VaultItem shared = noteItem("s");
        shared.organizationId = "o1";
        shared.collectionIds = {"c1"};
        const QList<VaultItem> items{mail, bank, shared};
        QList<VaultItemShell> shells;
        for (const VaultItem &item : items)
            shells << VaultItemShell::fromItem(item);
        const ServerVaultStateLoaded vault = ServerVaultStateLoaded(shells, {{"f1", "Personal/Mail"}},
                                                                    {{"c1", "Team", "o1"}}, false, 0, nullptr)
                                                 .withFullItems(items)
                                                 .copyWith({.decryptProgress = 1.0});
        StatsFixture f(vault);
        QCOMPARE(f.texts("foldersSummary"), QStringList{"1 total"});
        QCOMPARE(f.texts("noFolderItems"), QStringList{"1 item without folder"});
        QVERIFY(f.shows("folderRow"));
        QCOMPARE(f.texts("statValue", "orgsCard"), (QStringList{"1", "1"}));
        QCOMPARE(f.texts("tagsSummary"), QStringList{"2 distinct tags"});
        QCOMPARE(f.texts("tagText"), (QStringList{"work · 2", "mail · 1"}));
    }

    // Shares are written as the window's language writes them: a no-break space before the
    // sign in German and French, none in English.
    void sharesInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("half");
        QTest::newRow("en") << "en"
                            << "1 · 50%";
        QTest::newRow("de") << "de"
                            << "1 · 50\u00a0%";
        QTest::newRow("fr") << "fr"
                            << "1 · 50\u00a0%";
    }
    void sharesInTheWindowsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, half);
        const QList<VaultItem> items{noteItem("n"),
                                     loginItem("l", "pw", "ada", {QStringLiteral("https://mail.example")})};
        StatsFixture f(loadedVault(items), language);
        QCOMPARE(f.texts("typeFigure").mid(0, 2), (QStringList{half, half}));
        const QString sign = half.mid(half.indexOf(QStringLiteral("50")) + 2);
        const QStringList coverage = f.texts("coveragePercent");
        QVERIFY(!coverage.isEmpty());
        for (const QString &share : coverage)
            QVERIFY2(share.endsWith(sign) && share.at(share.size() - sign.size() - 1).isDigit(), qPrintable(share));
    }

    // Every kind of item has its row, so that the shares of a vault add up to the whole of it.
    void everyKindHasItsRow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("share");
        QTest::newRow("en") << "en" << QStringList{"Logins", "Secure notes", "Cards", "Identities", "SSH keys"}
                            << "1 · 20%";
        QTest::newRow("de") << "de"
                            << QStringList{"Zugangsdaten", "Sichere Notizen", "Karten", "Identitäten", "SSH-Schlüssel"}
                            << "1 · 20 %";
        QTest::newRow("fr") << "fr"
                            << QStringList{"Identifiants", "Notes sécurisées", "Cartes", "Identités", "Clés SSH"}
                            << "1 · 20 %";
    }
    void everyKindHasItsRow()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        QFETCH(QString, share);
        QList<VaultItem> items{loginItem("l", "pw"), noteItem("n")};
        for (const CipherType type : {CipherType::Card, CipherType::Identity, CipherType::SshKey}) {
            VaultItem item = noteItem(QString::number(int(type)));
            item.type = type;
            items << item;
        }
        StatsFixture f(loadedVault(items), language);
        QCOMPARE(f.texts("typeName"), names);
        QCOMPARE(f.texts("typeFigure"), QStringList(5, share));
    }

    // In local mode the page counts the local vault with the same definitions; what the local
    // vault does not have (organisations, collections, files) counts zero.
    void localVaultIsCounted()
    {
        LocalTestEnv env({dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>())});
        env.preferences->setValue("sv_vault_mode", vaultModeText(VaultMode::Local));
        awaitTask(env.auth().createVault(QStringLiteral("correct horse")));
        awaitTask(env.store().createFolder(QStringLiteral("Work")));
        const QString work = env.loaded().folders.first().id;
        VaultItem mail = standaloneTestItem(QStringLiteral("mail"), CipherType::Login, work);
        mail.favorite = true;
        awaitTask(env.store().store(mail));
        VaultItem memo = standaloneTestItem(QStringLiteral("memo"), CipherType::SecureNote);
        memo.notes = QStringLiteral("kept");
        awaitTask(env.store().store(memo));

        QWidget root;
        new LocalizationScope(&root, QStringLiteral("en"));
        root.resize(700, 900);
        root.show();
        VaultStatisticsPage *page = VaultStatisticsPage::open(&root, *env.container);
        QTRY_COMPARE(shownTexts(page, "statValue", "overviewCard"), (QStringList{"2", "1", "0"}));
        QCOMPARE(shownTexts(page, "typeFigure"), (QStringList{"1 · 50%", "1 · 50%", "0 · 0%", "0 · 0%"}));
        QCOMPARE(shownTexts(page, "foldersSummary"), QStringList{"1 total"});
        QCOMPARE(shownTexts(page, "noFolderItems"), QStringList{"1 item without folder"});
        QCOMPARE(shownTexts(page, "statValue", "storageStat"), QStringList{"0 bytes"});
        QWidget *orgs = page->findChild<QWidget *>("orgsCard");
        QVERIFY(!orgs || !orgs->isVisibleTo(page));
        QVERIFY(page->findChildren<QLabel *>("pendingMark").isEmpty());

        env.vault().lock();
        QTRY_COMPARE(shownTexts(page, "emptyText"), QStringList{"Unlock the vault to view statistics."});
    }
};

OLVARIN_TEST(TestVaultStatisticsPage)
#include "tst_vault_statistics_page.moc"
