/*
 * Tests the contact model and the notifier without a window. Parsing, day counting, key size and
 * fingerprint are checked as plain calls on values, while invitations, confirmations and the other
 * actions run through the notifier against the local server. An action is expected to send its own
 * request and then one GET that reloads the list. Tests that count those requests therefore first
 * wait for the initial load and clear the server's log.
 */
#include "emergency_access_env.h"

#include "core/errors.h"
#include "features/emergency_access/domain/emergency_access_notifier.h"
#include "test_main/olvarin_test.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Tests that need a server build their own environment, so tokens, requests and an unlocked vault
// do not carry over from one to the next.
class TestEmergencyAccessData : public QObject
{
    Q_OBJECT

private:
    // Runs the task to its end and returns the display text of what it threw, or an empty string
    // when it succeeded. Catching everything lets one helper serve "Bad state: ..." and
    // "Exception: ..." alike.
    static QString failureOf(QCoro::Task<> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (...) {
            return displayTextOf(std::current_exception());
        }
        return {};
    }

private Q_SLOTS:
    void readsRecords_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("waitDays");
        // The id is a number here although the contact holds it as text: 42 has to come out as
        // "42".
        const QJsonObject base{{"Id", 42}, {"GranteeName", "Ada"}, {"GranteeEmail", "ada@x"}};
        // Starts from a fresh copy of the base record for each row, so a field set in one row does
        // not leak into the next.
        auto with = [base](std::initializer_list<QPair<QString, QJsonValue>> values) {
            QJsonObject record = base;
            for (const auto &[key, value] : values)
                record.insert(key, value);
            return record;
        };
        // The last four columns are valid, type, status and days. This row names neither a status
        // nor a wait, so 0 and 7 are the defaults the parser has to fill in.
        QTest::newRow("access type text 1 is takeover") << with({{"AccessType", "1"}}) << true << 1 << 0 << 7;
        QTest::newRow("access type 2 is view") << with({{"AccessType", 2}}) << true << 0 << 0 << 7;
        QTest::newRow("status 0 is invited") << with({{"Status", 0}}) << true << 0 << 0 << 7;
        QTest::newRow("status text 3 is recovery") << with({{"Status", "3"}}) << true << 0 << 3 << 7;
        // A null counts as absent: "Status" is null, so "status" gives 2, and "waitTimeDays" gives
        // 30 as the other spelling is missing.
        QTest::newRow("camelCase when PascalCase is null")
            << with({{"Status", QJsonValue::Null}, {"status", 2}, {"waitTimeDays", 30}}) << true << 0 << 2 << 30;
        // Digits in text are accepted for the access type and the status but not for the days. The
        // zeros in the failing rows are fillers that are not compared.
        QTest::newRow("wait days as text fails") << with({{"WaitTimeDays", "7"}}) << false << 0 << 0 << 0;
        QTest::newRow("wait days fraction fails") << with({{"WaitTimeDays", 1.5}}) << false << 0 << 0 << 0;
        QTest::newRow("name not text fails") << with({{"GranteeName", 3}}) << false << 0 << 0 << 0;
        QTest::newRow("public key not text fails") << with({{"GranteePublicKey", true}}) << false << 0 << 0 << 0;
        QTest::newRow("envelope flag not boolean fails") << with({{"HasKeyEnvelope", "yes"}}) << false << 0 << 0 << 0;
    }
    void readsRecords()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, valid);
        try {
            // A record that should fail but parses is caught by the check right after this call;
            // one that should parse but throws is caught in the handler below. Another exception
            // type than JsonTypeError fails the test.
            const EmergencyContact contact = EmergencyContact::fromJson(record);
            QVERIFY(valid);
            QCOMPARE(contact.id, QStringLiteral("42"));
            QFETCH(int, type);
            QFETCH(int, status);
            QCOMPARE(int(contact.accessType), type);
            QFETCH(int, waitDays);
            QCOMPARE(int(contact.status), status);
            QCOMPARE(contact.waitTimeDays, waitDays);
        } catch (const JsonTypeError &) {
            QVERIFY(!valid);
        }
    }

    void countsDaysUntilAutoApproval_data()
    {
        QTest::addColumn<int>("minutesAway");
        QTest::addColumn<int>("days");
        // 2,879 minutes, one short of two full days, count as 2, so the hours are not simply cut
        // off. The next row shows that they are not rounded up either: 24 h 30 min stay at 1.
        QTest::newRow("47 h 59 min") << 47 * 60 + 59 << 2;
        QTest::newRow("24 h 30 min") << 24 * 60 + 30 << 1;
        QTest::newRow("30 min") << 30 << 0;
        QTest::newRow("passed 30 min ago") << -30 << 0;
        // Below zero the count goes on to -1, so a caller that shows it has to deal with negative
        // days itself.
        QTest::newRow("passed 24 h 30 min ago") << -(24 * 60 + 30) << -1;
    }
    void countsDaysUntilAutoApproval()
    {
        QFETCH(int, minutesAway);
        QFETCH(int, days);
        // A fixed time in UTC keeps the result independent of the machine's clock and time zone.
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        EmergencyContact contact;
        contact.status = EmergencyAccessStatus::RecoveryInitiated;
        contact.recoveryValidAt = now.addSecs(minutesAway * 60);
        QCOMPARE(contact.daysUntilAutoApproval(now), std::optional<int>(days));
        // The date stays set while the status changes, which shows that a count exists only for a
        // recovery under way.
        contact.status = EmergencyAccessStatus::Confirmed;
        QCOMPARE(contact.daysUntilAutoApproval(now), std::nullopt);
    }

    void nothingIsSentWithoutSignIn()
    {
        // No tokens are saved, so the notifier has to stop before the network.
        EmergencyAccessEnv env(false);
        env.serve({});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        // invite() returns a result, while failureOf() takes a task without one, hence the
        // wrapping coroutine. Its captures by reference hold because the lambda lives until
        // failureOf() has returned.
        const QString failure = failureOf([&]() -> QCoro::Task<> {
            co_await notifier.invite(EmergencyAccessType::View, QStringLiteral("a@b"), QStringLiteral("A"), 7);
        }());
        QCOMPARE(failure, QStringLiteral("Bad state: not_authenticated"));
        // Looks at all methods, not just POST: the list must not be loaded without a sign-in
        // either.
        QVERIFY(env.server.requests().isEmpty());
    }

    void invitesAndReloads()
    {
        EmergencyAccessEnv env;
        env.serve({contactRecord(QStringLiteral("c1"), 0)});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        const EmergencyInvitationResult result = awaitTask(notifier.invite(
            EmergencyAccessType::Takeover, QStringLiteral("ada@example.com"), QStringLiteral("Ada"), 14));
        QCOMPARE(result.token, QStringLiteral("invite-token-XYZ"));
        const QList<TestHttpRequest> posts = env.requestsTo("POST");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].path, QStringLiteral("/api/emergency-access"));
        QCOMPARE(posts[0].header("Authorization"), QByteArray("Bearer token-1"));
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));
        // The access type goes out by name, "Takeover", although the records that come back carry
        // numbers.
        QCOMPARE(posts[0].json().object(), (QJsonObject{{"GranteeName", "Ada"},
                                                        {"GranteeEmail", "ada@example.com"},
                                                        {"AccessType", "Takeover"},
                                                        {"WaitTimeDays", 14}}));
        QVERIFY(posts[0].body.contains("\"WaitTimeDays\":14")); // an integer, not 14.0
        // The reload after the invitation shows the list the server holds now.
        const auto state = env.container->read(emergencyAccessProvider);
        // Nothing is awaited in between, so the state has to hold a value as soon as the task of
        // invite() has ended.
        QVERIFY(state.hasValue());
        QCOMPARE(state.value().size(), 1);
    }

    void malformedRecordFailsTheList()
    {
        EmergencyAccessEnv env;
        QJsonObject bad = contactRecord(QStringLiteral("c1"), 1);
        // Seven as text is a type error, as in the parsing table. One such record turns the whole
        // list into an error instead of being skipped.
        bad.insert(QStringLiteral("WaitTimeDays"), QStringLiteral("7"));
        env.serve({bad});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        // refresh() itself ends normally; the failure is found in the provider's state.
        awaitTask(notifier.refresh());
        QVERIFY(env.container->read(emergencyAccessProvider).hasError());
    }

    void confirmRefusesWithoutKeyOrUnlockedVault()
    {
        EmergencyAccessEnv env;
        env.serve({});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        EmergencyContact contact = EmergencyContact::fromJson(contactRecord(QStringLiteral("c1"), 1));
        // Both the key and the unlocked vault are absent here, and the missing key is the one
        // reported. It is checked first.
        QCOMPARE(failureOf(notifier.confirmContact(contact)),
                 QStringLiteral("Exception: emergency_grantee_key_missing"));
        // A 2,048-bit key removes the first obstacle, which leaves the locked vault as the reason.
        contact.granteePublicKey = cryptoVectors()["rsaPublicKeySpki"].toString();
        QCOMPARE(failureOf(notifier.confirmContact(contact)), QStringLiteral("Exception: vault_locked"));
        QVERIFY(env.requestsTo("POST").isEmpty());
    }

    // The contact, with a key made independently, opens the envelope to exactly encryption key
    // followed by MAC key.
    void confirmSendsTheUserKeyWrappedForTheContact()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString script = QStringLiteral(OLVARIN_TEST_DATA_DIR "/emergency/grantee_key.py");
        // Returns the script's trimmed output. With the null device as its input the script cannot
        // hang waiting for someone to type, and a failed run leaves a warning in the log.
        auto run = [&](const QStringList &args) {
            QProcess process;
            process.setStandardInputFile(QProcess::nullDevice());
            process.start(python, QStringList{script} + args);
            process.waitForFinished(60000);
            if (process.exitCode() != 0)
                qWarning() << process.readAllStandardError();
            return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
        };
        // "make" prints the contact's public key; "open" below gets the same directory and prints
        // the content of the envelope as hex.
        const QString spki = run({QStringLiteral("make"), dir.path()});
        if (spki.isEmpty())
            QSKIP("python3 has no cryptography module");

        EmergencyAccessEnv env;
        env.unlock();
        // The id contains a space to test the escaping in the route. The server already answers
        // with status 2, while the contact handed to the notifier still has status 1.
        env.serve({contactRecord(QStringLiteral("c 7"), 2, spki)});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        // Waiting for the first load and then clearing the log keeps its GET out of the count at
        // the end.
        awaitTask(env.container->future(emergencyAccessProvider));
        env.server.clearRequests();
        awaitTask(notifier.confirmContact(EmergencyContact::fromJson(contactRecord(QStringLiteral("c 7"), 1, spki))));

        const QList<TestHttpRequest> posts = env.requestsTo("POST");
        QCOMPARE(posts.size(), 1);
        // Compares the raw target, where the space has to appear as %20.
        QCOMPARE(posts[0].target, QStringLiteral("/api/emergency-access/c%207/confirm"));
        const QString envelope = posts[0].json().object().value(QStringLiteral("KeyEnvelope")).toString();
        QCOMPARE(run({QStringLiteral("open"), dir.path(), envelope}),
                 QString::fromLatin1(vectorBytes(cryptoVectors()["userKey"]).toHex()));
        QCOMPARE(env.requestsTo("GET").size(), 1); // the reload after it
    }

    void granteeKeySizes_data()
    {
        QTest::addColumn<QByteArray>("spki");
        QTest::addColumn<std::optional<int>>("bits");
        // granteeKeyBits() takes the decoded bytes, not the base64 text that the records carry.
        QTest::newRow("2048-bit RSA") << QByteArray::fromBase64(
            cryptoVectors()["rsaPublicKeySpki"].toString().toLatin1())
                                      << std::optional<int>(2048);
        QTest::newRow("1024-bit RSA") << QByteArray::fromBase64(kWeakGranteeKey) << std::optional<int>(1024);
        // Bytes that are no key give an empty optional rather than a size of 0 or an exception.
        QTest::newRow("not a key") << QByteArray("not a key") << std::optional<int>();
    }
    void granteeKeySizes()
    {
        QFETCH(QByteArray, spki);
        QFETCH(std::optional<int>, bits);
        QCOMPARE(granteeKeyBits(spki), bits);
    }

    // The vault key is never wrapped for a key that can be factored, whoever calls.
    void confirmRefusesAWeakKey()
    {
        EmergencyAccessEnv env;
        // With the vault unlocked, the key's size is the one reason left to refuse.
        env.unlock();
        env.serve({});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        const QString weak = QString::fromLatin1(kWeakGranteeKey);
        QCOMPARE(failureOf(
                     notifier.confirmContact(EmergencyContact::fromJson(contactRecord(QStringLiteral("c1"), 1, weak)))),
                 QStringLiteral("Exception: weak_public_key"));
        QVERIFY(env.requestsTo("POST").isEmpty());
    }

    void actionsPostToTheirRoutes()
    {
        EmergencyAccessEnv env;
        env.serve({contactRecord(QStringLiteral("c1"), 3)});
        auto &notifier = env.container->read(emergencyAccessProvider.notifier);
        awaitTask(env.container->future(emergencyAccessProvider));
        env.server.clearRequests();
        // The three calls are awaited one after another, so each reload lands in the log before
        // the next action and the order below is fixed.
        awaitTask(notifier.approve(QStringLiteral("c1")));
        awaitTask(notifier.reject(QStringLiteral("c1")));
        awaitTask(notifier.remove(QStringLiteral("c1")));
        QStringList seen;
        for (const TestHttpRequest &request : env.server.requests())
            seen << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        QCOMPARE(seen, (QStringList{"POST /api/emergency-access/c1/approve", "GET /api/emergency-access",
                                    "POST /api/emergency-access/c1/reject", "GET /api/emergency-access",
                                    "DELETE /api/emergency-access/c1", "GET /api/emergency-access"}));
        // The reloads have to carry the token as well as the actions.
        for (const TestHttpRequest &request : env.server.requests())
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-1"));
    }

    void fingerprintIsTheSpkiHashInGroups()
    {
        const QByteArray spki = vectorBytes(cryptoVectors()["rsaPublicKeySpki"]);
        QString fingerprint = emergencyKeyFingerprint(spki);
        // SHA-256 gives 32 bytes, or 64 hex digits, which makes four digits for each of 16 even
        // groups. The groups are counted first because remove() below changes the string in place.
        QCOMPARE(fingerprint.split(QLatin1Char(' ')).size(), 16);
        QCOMPARE(fingerprint.remove(QLatin1Char(' ')),
                 QString::fromLatin1(QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toHex().toUpper()));
    }
};

// Needs no widgets, hence the variant of the macro without a GUI.
OLVARIN_TEST_GUILESS(TestEmergencyAccessData)
#include "tst_emergency_access_data.moc"
