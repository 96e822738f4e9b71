/*
 * Tests the pure parts of the password report with no network, worker or container: the weakness
 * rule, the score formula, the building of a report from vault items, and the hashing and
 * range-answer parsing behind the breach check. Items pass through analysedLogins() first, which
 * picks what is judged, and then buildHealthReport(), which marks findings against a given time
 * and optional breach results. Most cases are table rows placed on either side of a limit, so a
 * changed threshold or weight shows up as a particular row failing.
 */
#include "features/password_health/data/range_answer.h"
#include "features/password_health/domain/password_analysis.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// A fixed time, so that expiry results do not depend on the day the tests run.
const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

} // namespace

// The findings and the score of the report, the weak rule, and the reading of range answers.
class TestPasswordAnalysis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows fit this rule: under 8 units is weak, 8 to 11 need three character classes, and
    // from 12 on two are enough. For example, "abcdefgh123" has 11 units and two classes and is
    // weak, while one more digit makes it pass.
    void weakRule_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("weak");
        QTest::newRow("7 chars, all classes") << "aB3$eF6" << true;
        QTest::newRow("8 chars, lower upper digit") << "abcDEF12" << false;
        QTest::newRow("8 chars, lower digit") << "abcdef12" << true;
        QTest::newRow("11 lower+digits") << "abcdefgh123" << true;
        QTest::newRow("12 lower+digits: length counts") << "abcdefgh1234" << false;
        QTest::newRow("12 lower only") << "abcdefghijkl" << true;
        // Ten units with lower case, a digit and "other", so three classes.
        QTest::newRow("space and non-ASCII count as other") << QString::fromUtf8("passwörd 1") << false;
        QTest::newRow("empty") << "" << true;
        // Length is in UTF-16 units: four emoji are 8 units, but only one class.
        QTest::newRow("surrogates") << QString::fromUtf8("😀😀😀😀") << true;
    }
    void weakRule()
    {
        QFETCH(QString, password);
        QFETCH(bool, weak);
        QCOMPARE(isWeakPassword(password), weak);
    }

    // Each finding costs its weight times the share of logins that have it: weak 30, reused 25,
    // expired 10, compromised 35. One weak login of 4 gives 100 - 30/4 = 92.5, rounded to 93; one
    // of 8 gives 96.25, rounded to 96. The compromised part counts only once the check is
    // complete, so the same ten logins score 35 unchecked and 0 checked. With no logins the score
    // is 100, which also avoids dividing by zero.
    void score_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("weak");
        QTest::addColumn<int>("reused");
        QTest::addColumn<int>("expired");
        QTest::addColumn<int>("compromised");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("score");
        QTest::newRow("no logins") << 0 << 0 << 0 << 0 << 0 << false << 100;
        QTest::newRow("4 logins 1 weak: 92.5 rounds up") << 4 << 1 << 0 << 0 << 0 << false << 93;
        QTest::newRow("8 logins 1 weak") << 8 << 1 << 0 << 0 << 0 << false << 96;
        QTest::newRow("all weak") << 10 << 10 << 0 << 0 << 0 << false << 70;
        QTest::newRow("all weak and reused") << 10 << 10 << 10 << 0 << 0 << false << 45;
        QTest::newRow("also expired") << 10 << 10 << 10 << 10 << 0 << false << 35;
        QTest::newRow("compromised, not checked") << 10 << 10 << 10 << 10 << 10 << false << 35;
        QTest::newRow("all four, checked") << 10 << 10 << 10 << 10 << 10 << true << 0;
        QTest::newRow("1 of 4 compromised, checked") << 4 << 0 << 0 << 0 << 1 << true << 91;
    }
    void score()
    {
        QFETCH(int, total);
        QFETCH(int, weak);
        QFETCH(int, reused);
        QFETCH(int, expired);
        QFETCH(int, compromised);
        QFETCH(bool, checked);
        QFETCH(int, score);
        VaultHealthReport report;
        report.totalLogins = total;
        report.compromisedChecked = checked;
        // The first n items get each flag, so findings pile up on the same logins and their costs
        // must add. Mind the order of the flags: compromised comes before expired here, unlike in
        // the data columns.
        for (int i = 0; i < total; ++i)
            report.items.append(
                {loginItem(QString::number(i), "x"), i < weak, i < reused, i < compromised, i < expired});
        QCOMPARE(report.score(), score);
    }

    // Notes and logins with an empty or missing password are left out, which takes the nine items
    // down to six. A trashed login stays in and can make another one count as reused.
    void reportFindings()
    {
        VaultItem trashed = loginItem("trashed", "Shared-Pass-1");
        trashed.deletedDate = now;
        const QList<VaultItem> items{
            loginItem("a", "Shared-Pass-1", "ann"),
            noteItem("note"),
            loginItem("empty", ""),
            loginItem("none", std::nullopt),
            loginItem("case", "shared-pass-1"),
            loginItem("expiredNow", "Zq9!long-enough", {}, {}, now),
            loginItem("expired", "Zq9!long-enough2", {}, {}, now.addMSecs(-1)),
            loginItem("weak", "abc"),
            trashed,
        };
        // The filter runs before the report is built, so totalLogins, the divisor of the score,
        // counts only logins that have a password.
        const QList<VaultItem> analysed = analysedLogins(loadedVault(items).items());
        QCOMPARE(analysed.size(), 6);
        const VaultHealthReport report = buildHealthReport(analysed, now);
        QCOMPARE(report.totalLogins, 6);
        // The report keeps the order of the vault.
        QCOMPARE(itemIds(report.items), (QStringList{"a", "case", "expiredNow", "expired", "weak", "trashed"}));
        // Reuse compares exactly: "shared-pass-1" differs from "Shared-Pass-1" only in case and is
        // not a match.
        QCOMPARE(itemIds(report.reusedItems()), (QStringList{"a", "trashed"}));
        // A password that expires exactly at "now" is not expired yet; one millisecond earlier is.
        QCOMPARE(itemIds(report.expiredItems()), QStringList{"expired"});
        QCOMPARE(itemIds(report.weakItems()), QStringList{"weak"});
        QVERIFY(report.compromisedItems().isEmpty());
        // No breach findings were passed in, so the report must not claim that the check was done.
        QVERIFY(!report.compromisedChecked);
    }

    void reportAfterBreachCheck()
    {
        const QList<VaultItem> items{loginItem("a", "pw-one-Long1"), loginItem("b", "pw-two-Long2"),
                                     loginItem("c", "pw-one-Long1")};
        BreachFindings findings;
        // False means looked up and not found. That differs from a missing entry, which means
        // there is no answer for that password.
        findings.compromised = {{"pw-one-Long1", true}, {"pw-two-Long2", false}};
        const VaultHealthReport checked = buildHealthReport(items, now, findings);
        QVERIFY(checked.compromisedChecked);
        QCOMPARE(itemIds(checked.compromisedItems()), (QStringList{"a", "c"}));

        // A look-up that failed leaves the check incomplete, keeping what was found.
        findings.compromised.remove("pw-two-Long2");
        findings.failedLookups = 1;
        const VaultHealthReport partial = buildHealthReport(items, now, findings);
        QVERIFY(!partial.compromisedChecked);
        QCOMPARE(partial.failedLookups, 1);
        // One compromised password gives two findings, because logins "a" and "c" both use it.
        QCOMPARE(partial.compromisedCount(), 2);

        // Duplicates are dropped and the order of first appearance is kept, so each password is
        // looked up once.
        QCOMPARE(distinctPasswords(items), (QStringList{"pw-one-Long1", "pw-two-Long2"}));
        QVERIFY(analysedLogins({noteItem("note"), loginItem("empty", "")}).isEmpty());
    }

    // The digest is upper-case hex, the form that range requests and suffix comparisons rely on.
    // Non-ASCII input must give a full 40 digits too.
    void sha1Digest()
    {
        QCOMPARE(sha1Hex("password"), QStringLiteral("5B471832015FA1C0345C6DCA049587F81D97175B"));
        QCOMPARE(sha1Hex(QString::fromUtf8("pässword")).size(), 40);
    }

    void rangeAnswer_data()
    {
        // The SHA-1 of "password" without its first five digits, which leaves 35. Those five go
        // into the request, and the answer lists only the rest.
        const QString suffix = QStringLiteral("1E4C9B93F3F0682250B6CF8331B7EE68FD8");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("listed");
        QTest::newRow("listed") << QByteArray("0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n" + suffix.toLatin1()
                                              + ":3730471\r\n")
                                << true;
        // An entry with count 0 is padding and no finding. Only an explicit zero has this effect:
        // a missing or unreadable count in the rows below still counts as listed, so a damaged
        // line errs towards a warning.
        QTest::newRow("padding entry 0") << QByteArray(suffix.toLatin1() + ":0") << false;
        QTest::newRow("lower-case suffix") << QByteArray(suffix.toLower().toLatin1() + ":2") << true;
        QTest::newRow("no count") << suffix.toLatin1() << true;
        QTest::newRow("count not a number") << QByteArray(suffix.toLatin1() + ":many") << true;
        QTest::newRow("surrounding space") << QByteArray("  " + suffix.toLatin1() + ":5  \n") << true;
        // Reading stops at the first line with the suffix, so its 0 wins over the later 9.
        QTest::newRow("first match decides")
            << QByteArray(suffix.toLatin1() + ":0\n" + suffix.toLatin1() + ":9") << false;
        QTest::newRow("other suffixes") << QByteArray("AAAA:1\nBBBB:2") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void rangeAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, listed);
        QCOMPARE(rangeAnswerListsSuffix(answer, QStringLiteral("1E4C9B93F3F0682250B6CF8331B7EE68FD8")), listed);
    }
};

OLVARIN_TEST_GUILESS(TestPasswordAnalysis)
#include "tst_password_analysis.moc"
