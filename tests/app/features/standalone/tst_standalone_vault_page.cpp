/*
 * Checks how the local vault page looks and behaves once shown: which layout it picks for a width,
 * how secrets are masked, and that revealing and copying act on the real value. The tests prepare
 * a vault through the environment, open the page over the same container and then inspect child
 * widgets by object name.
 */
#include "standalone_test_env.h"

#include "core/l10n/localization_scope.h"
#include "features/standalone/presentation/standalone_vault_page.h"
#include "support/fake_clipboard.h"

#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("correct horse");

// Shows the page in a window of the given width. The page works on the container in env, so env
// must be declared first and outlive this object; root is the parent of the page and deletes it.
struct ShownPage
{
    ShownPage(StandaloneTestEnv &env, int width) : scope(&root, QStringLiteral("en"), {QStringLiteral("en")})
    {
        page = new StandaloneVaultPage(*env.container, &root);
        root.resize(width, 700);
        page->resize(width, 700);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            qWarning("page window was not exposed");
    }
    QWidget root;
    LocalizationScope scope;
    StandaloneVaultPage *page;
};

} // namespace

class TestStandaloneVaultPage : public QObject
{
    Q_OBJECT

private slots:
    void layoutByWidth_data();
    void layoutByWidth();
    void masks_data();
    void masks();
    void hiddenPasswordRevealAndCopy();
};

void TestStandaloneVaultPage::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // The two rows sit on either side of the limit: 800 pixels already gives the wide layout, 799
    // does not.
    QTest::newRow("800 is wide") << 800 << true;
    QTest::newRow("799 is narrow") << 799 << false;
}

void TestStandaloneVaultPage::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    StandaloneTestEnv env;
    awaitTask(env.auth().createVault(kPassword), 30000);
    QVERIFY(std::holds_alternative<StandaloneVaultLoaded>(env.vaultState()));
    ShownPage shown(env, width);
    QCOMPARE(shown.page->isWide(), wide);
    if (wide) {
        QVERIFY(shown.page->findChild<QWidget *>("wideLayout"));
        // The other layout must not exist at all. A hidden one would still be found here and fail
        // the test.
        QVERIFY(!shown.page->findChild<QWidget *>("narrowLayout"));
        QCOMPARE(shown.page->findChild<QWidget *>("sidebar")->width(), 220);
        QCOMPARE(shown.page->findChild<QWidget *>("itemList")->width(), 320);
        auto *select = shown.page->findChild<QLabel *>("selectItemLabel");
        QVERIFY(select->isVisible());
        QCOMPARE(select->text(), QStringLiteral("Select an item"));
    } else {
        QVERIFY(shown.page->findChild<QWidget *>("narrowLayout"));
        QVERIFY(!shown.page->findChild<QWidget *>("wideLayout"));
        QCOMPARE(shown.page->findChild<QLabel *>("appBarTitle")->text(), QStringLiteral("Local vault"));
    }
}

void TestStandaloneVaultPage::masks_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("dots");
    // The number of dots follows the length but is held between 6 and 20. So 3 gives 6, 12 stays
    // 12 and 25 gives 20, and very short or long secrets do not show their length.
    QTest::newRow("3 shows 6") << 3 << 6;
    QTest::newRow("12 shows 12") << 12 << 12;
    QTest::newRow("25 shows 20") << 25 << 20;
    QTest::newRow("empty shows 6") << 0 << 6;
}

void TestStandaloneVaultPage::masks()
{
    QFETCH(int, length);
    QFETCH(int, dots);
    QCOMPARE(standaloneMaskedValue(QString(length, QLatin1Char('x'))), QString(dots, QChar(0x2022)));
}

void TestStandaloneVaultPage::hiddenPasswordRevealAndCopy()
{
    StandaloneTestEnv env;
    auto clipboard = std::make_shared<FakeClipboard>();
    // Replaces the container to add the fake clipboard, while the other overrides keep the
    // environment's own storage, database, clock and targets. It comes before the vault is
    // created, so the vault and the page both use the new container.
    env.container = std::make_unique<ProviderContainer>(std::vector<Override>{
        secureStorageProvider.overrideWithValue(env.storage),
        standaloneVaultDbProvider.overrideWithValue(env.db),
        clockProvider.overrideWithValue(env.clock),
        standaloneCacheTargetsProvider.overrideWithValue(env.targets),
        clipboardProvider.overrideWithValue(clipboard),
    });
    awaitTask(env.auth().createVault(kPassword), 30000);
    // Longer than the limit of 20 dots, so the masked text differs from the password in length as
    // well as in characters.
    const QString password = QStringLiteral("abcdefghijklmnopqrstuvwxy"); // 25 characters
    VaultItem item = standaloneTestItem(QStringLiteral("mail"));
    item.login->password = password;
    awaitTask(env.vault().saveItem(item));
    ShownPage shown(env, 1000);
    // Nothing is clicked: at this width the saved item's detail has to appear by itself.
    QTRY_VERIFY(shown.page->findChild<QWidget *>("itemDetail") && shown.page->findChild<QWidget *>("itemDetail")->isVisible());

    QLabel *value = nullptr;
    QToolButton *copy = nullptr;
    QToolButton *reveal = nullptr;
    for (QWidget *field : shown.page->findChildren<QWidget *>("copyField")) {
        // The reveal button is what tells the password field from the other copy fields, so the
        // label and the copy button are taken from the same field.
        if (auto *eye = field->findChild<QToolButton *>("revealButton")) {
            reveal = eye;
            value = field->findChild<QLabel *>("fieldValue");
            copy = field->findChild<QToolButton *>("copyButton");
        }
    }
    QVERIFY(value && copy && reveal);
    QCOMPARE(value->property("fullText").toString(), QString(20, QChar(0x2022)));
    // Copying while the value is still masked must give the real password and not the dots, and
    // mark it as secret content.
    copy->click();
    QCOMPARE(clipboard->text(), password);
    QCOMPARE(clipboard->lastContent(), Clipboard::Content::Secret);
    reveal->click();
    QCOMPARE(value->property("fullText").toString(), password);

    // Another item on show starts hidden again.
    awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("other"))));
    QLabel *otherValue = nullptr;
    // The fields are searched again because the page now shows another item, and the earlier
    // pointers may belong to widgets that are gone.
    for (QWidget *field : shown.page->findChildren<QWidget *>("copyField")) {
        if (field->findChild<QToolButton *>("revealButton"))
            otherValue = field->findChild<QLabel *>("fieldValue");
    }
    QVERIFY(otherValue);
    // "pw-other" has 8 characters, within the limits, so 8 dots are expected even though the
    // previous password had been revealed.
    QCOMPARE(otherValue->property("fullText").toString(), standaloneMaskedValue(QStringLiteral("pw-other")));
}

QTEST_MAIN(TestStandaloneVaultPage)
#include "tst_standalone_vault_page.moc"
