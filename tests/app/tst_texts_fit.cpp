// Every text of the screens that the settings walk (tst_texts_in_language) does not reach fits
// its box, in the languages whose words run longest, at the first window's size and in the
// application's theme: the sign-in, two-factor, lock and server set-up pages, the item editor
// and the dialogs it opens, the statistics page in Spanish too, whose type names are long, and
// the banner of the changes the server refused, at the window's smallest size too.
#include "app/features/vault/presentation/vault_page_fixture.h"
#include "app/sign_in_pages.h"

#include "core/theme/app_theme.h"
#include "features/vault/presentation/edit/password_expiry_field.h"
#include "features/vault/presentation/edit/uri_template_dialog.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/vault/presentation/list/refused_writes_banner.h"
#include "features/vault/domain/active_vault_statistics_notifier.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/vault_statistics_page.h"

#include "support/clipped_texts.h"
#include "support/seeded_vault_notifier.h"
#include "support/test_storage.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

VaultItem loginWithExpiry()
{
    VaultItem item;
    item.id = QStringLiteral("1");
    item.name = QStringLiteral("Forge");
    item.type = CipherType::Login;
    LoginDetails login;
    login.username = QStringLiteral("alice");
    login.password = QStringLiteral("hunter2");
    login.uris = {QStringLiteral("https://forge.example")};
    login.passwordExpiresAt = QDateTime(QDate(2027, 2, 14), QTime(0, 0));
    item.login = login;
    return item;
}

// Each cut text below `root`, after where it was met. A page still filling itself (the server
// set-up page's network search) may be cut for a moment: a text counts once its layout settled.
QStringList clippedIn(QWidget *root, const QString &where)
{
    QStringList found;
    (void)QTest::qWaitFor(
        [&] {
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            found.clear();
            for (const QString &clipped : clippedTexts(root))
                found << where + QStringLiteral(": ") + clipped;
            return found.isEmpty();
        },
        5000);
    return found;
}

} // namespace

class TestTextsFit : public QObject
{
    Q_OBJECT

    std::unique_ptr<VaultPageFixture> f;

    void showRoot(const QString &language)
    {
        f->root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)->setPreferredLocale(language);
        f->root->resize(kWindowSize);
        f->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->root.get()));
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(qApp, false); }
    void init() { f = std::make_unique<VaultPageFixture>(); }
    void cleanup() { f.reset(); }

    void languages_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"de", "fr", "es"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    void signInPages_data() { languages_data(); }
    void signInPages()
    {
        QFETCH(QString, language);
        const QList<QWidget *> pages = stackSignInPages(f->root.get(), *f->container);
        showRoot(language);
        QStringList clipped;
        for (QWidget *page : pages) {
            qobject_cast<QStackedWidget *>(page->parentWidget())->setCurrentWidget(page);
            QTest::qWait(20);
            clipped << clippedIn(page, QString::fromLatin1(page->metaObject()->className()));
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }

    // The editor of a login with an expiry date, its calendar, and the address template dialog
    // with a template's fields and preview shown.
    void itemEditorAndItsDialogs_data() { languages_data(); }
    void itemEditorAndItsDialogs()
    {
        QFETCH(QString, language);
        auto *page = serverVaultPage(*f->container, f->root.get());
        auto *layout = new QVBoxLayout(f->root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        showRoot(language);
        VaultEditPage *editor = VaultEditPage::open(page, *f->container, loginWithExpiry());
        QTRY_VERIFY(editor->isVisible());
        QTest::qWait(20);
        QStringList clipped = clippedIn(editor, QStringLiteral("editor"));

        QDialog *picker = editor->findChild<PasswordExpiryField *>()->pick(QDateTime::currentDateTime());
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        QTest::qWait(20);
        clipped << clippedIn(picker, QStringLiteral("expiry picker"));
        // Its month and day names are the window's language, not the system's.
        const QLocale calendarLocale = picker->findChild<QCalendarWidget *>()->locale();
        QCOMPARE(QLocale::languageToCode(calendarLocale.language()), language);
        picker->reject();

        UriTemplateDialog *templates = UriTemplateDialog::ask(editor, [](const QString &) {});
        QVERIFY(QTest::qWaitForWindowExposed(templates));
        QTest::qWait(20);
        clipped << clippedIn(templates, QStringLiteral("template dialog"));
        templates->findChild<QPushButton *>(QStringLiteral("template_ssh"))->click();
        QTest::qWait(20);
        clipped << clippedIn(templates, QStringLiteral("template dialog with fields"));
        templates->reject();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }

    // Each refused change's sentence runs across the list's column, and its two choices show
    // whole under it: beside them, the sentence was squeezed to a word a line and the buttons
    // were cut at both ends.
    void refusedChangeBanner_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("smallest");
        for (const char *language : {"de", "fr", "it", "es"}) {
            QTest::addRow("%s, first window", language) << QString::fromLatin1(language) << false;
            QTest::addRow("%s, smallest window", language) << QString::fromLatin1(language) << true;
        }
    }
    void refusedChangeBanner()
    {
        QFETCH(QString, language);
        QFETCH(bool, smallest);
        auto *page = serverVaultPage(*f->container, f->root.get());
        auto *layout = new QVBoxLayout(f->root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        f->store->v.refusedWrites = {
            RefusedWrite{1, QStringLiteral("1"), QStringLiteral("Forge"), RefusedWrite::Reason::OutOfDate, 409},
            RefusedWrite{2, QStringLiteral("2"), QStringLiteral("Bank"), RefusedWrite::Reason::NotSaved, 400}};
        f->store->load({FakeVaultStore::shell(QStringLiteral("1"), QStringLiteral("Forge"))});
        showRoot(language);
        if (smallest)
            f->root->resize(f->root->minimumSizeHint());
        auto *banner = page->findChild<RefusedWritesBanner *>();
        QTRY_VERIFY(banner->isVisible());
        QStringList clipped = clippedIn(banner, QStringLiteral("refused changes"));
        const QList<QLabel *> sentences = banner->findChildren<QLabel *>();
        QCOMPARE(sentences.size(), 2);
        for (const QLabel *sentence : sentences) {
            if (sentence->width() * 5 < banner->width() * 4)
                clipped << QStringLiteral("%1 px of the banner's %2 px for \"%3\"")
                               .arg(sentence->width())
                               .arg(banner->width())
                               .arg(sentence->text());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("%1x%2: ").arg(f->root->width()).arg(f->root->height())
                                               + clipped.join(QLatin1Char('\n'))));
    }

    void statisticsPage_data() { languages_data(); }
    void statisticsPage()
    {
        QFETCH(QString, language);
        TestStorage storage;
        VaultItem tagged = loginItem(QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("ada"),
                                     {QStringLiteral("https://mail.example")});
        tagged.tags = {QStringLiteral("work")};
        const std::unique_ptr<ProviderContainer> container = storage.container(
            {seededServerVaultNotifier(loadedVault({tagged, noteItem(QStringLiteral("n"))}))});
        QWidget root;
        new LocalizationScope(&root, language);
        root.resize(kWindowSize);
        root.show();
        VaultStatisticsPage *page = VaultStatisticsPage::open(&root, *container);
        QTRY_VERIFY(container->read(activeVaultStatisticsProvider).figures);
        QTest::qWait(20);
        const QStringList clipped = clippedIn(page, QStringLiteral("statistics"));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }
};

OLVARIN_TEST(TestTextsFit)
#include "tst_texts_fit.moc"
