/*
 * Opens the password health page over a seeded vault, drives it with clicks, and reads the result
 * back from widgets found by object name. The fixture replaces the worker runner, the clock and
 * the breach range API with test doubles, then waits for the vault mode and the health report
 * before it opens the page. A test can therefore check the first report at once, while a clicked
 * check ends later and is waited for with the QTRY macros. The cases cover an empty report, the
 * two vault modes, breach results and their reset, failed lookups, and the URL and dark web
 * checks.
 */
#include "core/widgets/localization_scope.h"
#include "core/widgets/expandable_card.h"
#include "features/dark_web_monitoring/domain/dark_web_monitoring_notifier.h"
#include "features/password_health/domain/password_health_notifier.h"
#include "features/password_health/presentation/health_item_list.h"
#include "features/password_health/presentation/password_health_page.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/url_safety/domain/url_safety_notifier.h"
#include "foundation/worker/worker_runner.h"
#include "support/account_check_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_range_api.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

namespace {

// root has to stay declared before scope and host, whose initialisers take its address. Members
// are destroyed before the base class, so root and its child widgets go while the base's container
// still exists.
struct PageFixture : AccountCheckFixture
{
    FakeRangeApi range;
    QWidget root;
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QWidget *host = new QWidget(&root);
    PasswordHealthPage *page = nullptr;

    // `mode`: the stored vault mode, none for server mode.
    explicit PageFixture(std::optional<ServerVaultStateLoaded> vault, const QString &mode = QString())
        : AccountCheckFixture(std::move(vault), true, std::nullopt,
                              {workerRunnerProvider.overrideWithValue(std::make_shared<CountingWorkerRunner>()),
                               clockProvider.overrideWithValue(std::make_shared<FakeClock>())})
    {
        // An empty mode leaves the setting unwritten instead of storing an empty text. The write
        // has to come before the vault mode is awaited below, or the provider could load without
        // it.
        if (!mode.isEmpty())
            storage.setSetting(QStringLiteral("vault_mode"), mode);
        awaitTask(container->future(vaultModeProvider));
        // Sends breach lookups to the fake API, so the answers are those a test sets with
        // range.add() or range.failFor().
        awaitTask(storage.storage->saveBreachRangeApiUrl(range.baseUrl()));
        root.resize(700, 900);
        host->resize(700, 900);
        root.show();
        awaitTask(container->future(passwordHealthProvider));
        // Opened last, when the report has loaded: the tests compare scores and counts right after
        // construction without waiting.
        page = PasswordHealthPage::open(host, *container);
    }

    // Looks up the card by name plus suffix, so "weak" finds "weakSection". The result is null
    // when the page has no such card, which the vault mode test relies on.
    ExpandableCard *section(const QString &name) { return page->findChild<ExpandableCard *>(name + "Section"); }
    // A missing label gives a null string, which compares equal to an empty one, so an expected
    // empty text also passes when the label does not exist. The widget passed in must not be null.
    QString text(QWidget *in, const char *name)
    {
        auto *label = in->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    QAbstractButton *button(const char *name) { return page->findChild<QAbstractButton *>(name); }
    QStringList chipCounts()
    {
        // The order is fixed as weak, reused, compromised, expired; every expected list has to
        // follow it.
        QStringList counts;
        for (const char *chip : {"weakChip", "reusedChip", "compromisedChip", "expiredChip"})
            counts << text(page->findChild<QWidget *>(chip), "chipCount");
        return counts;
    }
};

} // namespace

// What the page shows for the reports, and its checks.
class TestPasswordHealthPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void vaultWithoutLogins()
    {
        // The vault holds one note and no login, so nothing is counted and the score stays at its
        // full 100.
        PageFixture f(loadedVault({noteItem("n")}));
        QCOMPARE(f.text(f.page, "title"), "Password Health");
        QCOMPARE(f.text(f.page, "scoreBand"), "Excellent");
        QCOMPARE(f.page->findChild<QWidget *>("scoreRing")->accessibleName(), "100/100");
        QCOMPARE(f.text(f.page, "totalLogins"), "0 logins analysed");
        QCOMPARE(f.chipCounts(), (QStringList{"0", "0", "0", "0"}));
        for (const char *name : {"weak", "reused", "compromised", "expired"})
            QVERIFY(!f.section(name)->isExpanded());
        QCOMPARE(f.text(f.section("weak"), "emptyText"), "No weak passwords found");
        // Weak passwords are already judged when the page opens, but breaches are not looked up
        // until the button is clicked, so this section asks for a click instead of claiming that
        // nothing was found.
        QCOMPARE(f.text(f.section("compromised"), "emptyText"), "Click the button above to check");
        QVERIFY(f.button("checkCompromised"));
        // Every control has a name a screen reader can say.
        for (QAbstractButton *b : f.page->findChildren<QAbstractButton *>())
            QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), qPrintable(b->objectName()));
    }

    // The URL-safety and dark-web checks ask the server: in local vault mode one line says so
    // in their place, and no button is left that would do nothing.
    void serverChecksFollowTheVaultMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("local");
        QTest::newRow("server") << "server" << false;
        QTest::newRow("local vault") << "standalone" << true;
    }
    void serverChecksFollowTheVaultMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, local);
        PageFixture f(loadedVault({loginItem("a", "abc")}), mode);
        // Passes when the card is absent exactly in local mode: a null pointer must go with local
        // being true, a card with false.
        QCOMPARE(f.section("urlSafety") == nullptr, local);
        QCOMPARE(f.section("darkWeb") == nullptr, local);
        QCOMPARE(f.text(f.page, "serverChecksNeedAccount"),
                 local ? QStringLiteral("URL safety and dark web monitoring need a server account.") : QString());
        // The breach check stays in both modes.
        QVERIFY(f.button("checkCompromised"));
    }

    void breachCheckShowsBadgesInOrderAndCountsTheScore()
    {
        // Logins a and b share "abc", which is both weak and reused, while c is neither. That
        // makes two of three logins count in each penalty.
        PageFixture f(
            loadedVault({loginItem("a", "abc", "ann"), loginItem("b", "abc"), loginItem("c", "Strong-Pass-42")}));
        f.range.add("abc", 5);
        QCOMPARE(f.text(f.page, "scoreBand"), "Good"); // 100 - 30*2/3 - 25*2/3 = 63
        QVERIFY(f.section("weak")->isExpanded());
        f.button("checkCompromised")->click();
        // The button disappears once every lookup has succeeded, so its absence marks the end of
        // the check.
        QTRY_VERIFY(!f.button("checkCompromised"));
        QCOMPARE(f.text(f.page, "scoreBand"), "Fair"); // and - 35*2/3 = 40
        QCOMPARE(f.section("compromised")->findChild<QLabel *>("cardSubtitle")->text(),
                 "Found in known data breaches (HaveIBeenPwned)");
        QCOMPARE(f.section("compromised")->findChild<QLabel *>("cardTitle")->text(), "Compromised (2)");
        QCOMPARE(f.chipCounts(), (QStringList{"2", "2", "2", "0"}));
        QAbstractItemModel *rows = f.section("weak")->findChild<HealthItemList *>()->model();
        QCOMPARE(rows->rowCount(), 2);
        // Badges come in the order weak, reused, pwned. Row 0 is login a with its username "ann";
        // row 1 is login b, which was given none and yields an empty text.
        QCOMPARE(rows->index(0, 0).data(HealthItemModel::BadgesRole).toStringList(),
                 (QStringList{"Weak", "Reused", "Pwned"}));
        QCOMPARE(rows->index(0, 0).data(HealthItemModel::UsernameRole).toString(), "ann");
        QCOMPARE(rows->index(1, 0).data(HealthItemModel::UsernameRole).toString(), "");
        QCOMPARE(f.text(f.section("expired"), "emptyText"), "No expired passwords");

        // A refresh drops the breach results and brings the button back.
        f.page->findChild<QAbstractButton *>("refresh")->click();
        QTRY_VERIFY(f.button("checkCompromised"));
        QCOMPARE(f.text(f.page, "scoreBand"), "Good");
    }

    void failedLookupsShowAnErrorWithTheCount()
    {
        PageFixture f(loadedVault({loginItem("a", "one-Pass-1"), loginItem("b", "two-Pass-2")}));
        f.range.failFor("two-Pass-2");
        f.button("checkCompromised")->click();
        // hasValue() is tested first so that value() is not read while the state holds none. Two
        // different passwords are looked up and one is made to fail, hence the count of 1.
        QTRY_VERIFY(f.container->read(passwordHealthProvider).hasValue()
                    && f.container->read(passwordHealthProvider).value().failedLookups == 1);
        QTRY_COMPARE(f.text(f.section("compromised"), "emptyText"), "1 password could not be checked. Try again.");
        // Makes sure the loop below has labels to look at; over an empty list it would pass
        // without checking anything. With a lookup failed, no label may claim that there are no
        // compromised passwords.
        QVERIFY(!f.page->findChildren<QLabel *>().isEmpty());
        for (QLabel *label : f.page->findChildren<QLabel *>())
            QVERIFY(label->text() != "No compromised passwords found");
        // Unlike after a complete check, the button stays, so the user can try again.
        QVERIFY(f.button("checkCompromised"));
    }

    void urlSafetyAndDarkWebSections()
    {
        PageFixture f(loadedVault({loginItem("a", "p", "ann@example.com", {"https://evil.example"})}));
        f.server.setUrlThreat("https://evil.example", "SOCIAL_ENGINEERING");
        // Set before the click that uses it. The message expected further down names the status
        // 500 but not the text "boom".
        f.server.failNext("POST", "/api/dark-web-monitoring/check", 500, 1, "boom");
        QCOMPARE(f.section("urlSafety")->findChild<QLabel *>("cardSubtitle")->text(),
                 "Click the button above to check");

        f.section("urlSafety")->setExpanded(true);
        f.button("urlSafetyCheckButton")->click();
        QTRY_VERIFY(f.page->findChild<QWidget *>("flaggedUrlRow"));
        QCOMPARE(f.text(f.section("urlSafety"), "threatBadge"), "Phishing site");
        QCOMPARE(f.section("urlSafety")->findChild<QLabel *>("cardTitle")->text(), "URL Safety (1)");
        QCOMPARE(f.section("urlSafety")->findChild<QLabel *>("cardSubtitle")->text(), "1 URL checked");

        f.page->findChild<ExpandableCard *>("darkWebSection")->setExpanded(true);
        f.button("darkWebCheckButton")->click();
        QTRY_VERIFY(f.page->findChild<QLabel *>("darkWebError"));
        // The text has a no-break space between HTTP and 500; an ordinary space there would fail
        // the comparison.
        QCOMPARE(f.text(f.page, "darkWebError"),
                 "The check failed: The server ran into an error (HTTP\u00a0500). Please try again later.");
        // A failed check must leave the button usable for another attempt.
        QVERIFY(f.button("darkWebCheckButton")->isEnabled());
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included
// after it.
OLVARIN_TEST(TestPasswordHealthPage)
#include "tst_password_health_page.moc"
