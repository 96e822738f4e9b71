/*
 * Tests how device records are read from JSON, which headers the device requests carry, and how
 * the notifier keeps its list through successes and failures. The tests work against a fake server
 * in DevicesEnv, whose arguments choose whether the user is signed in, whether a device identifier
 * exists and which server address is used. The first tests call DeviceInfo::fromJson directly, the
 * next go through the repository and inspect the requests the server recorded, and the last drive
 * the notifier and look at its state. A server answer has to be prepared before the call that
 * meets it, and awaitTask runs each coroutine to its end before the checks.
 */
#include "devices_env.h"

#include "core/errors.h"
#include "features/devices/data/devices_repository.h"
#include "features/devices/domain/devices_notifier.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

class DevicesDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDeviceRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QDateTime>("lastSeen");
        QTest::addColumn<bool>("wipePending");
        QTest::addColumn<bool>("current");

        // The same instant as lastSeenAt in the shared record below, 09:05 UTC on 7 March 2024, so
        // the rows check the parsed time and not only that parsing succeeded.
        const QDateTime seen(QDate(2024, 3, 7), QTime(9, 5), Qt::UTC);
        const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        // Has no surrounding braces on purpose: a row adds its own fields and then closes the
        // object. With an added type of 15 the text becomes one object with five keys.
        const QByteArray base =
            R"("id":"d1","name":"Laptop","deviceIdentifier":"x","lastSeenAt":"2024-03-07T09:05:00Z")";
        QTest::newRow("edge extension is 15")
            << QByteArray("{" + base + R"(,"type":15})") << "Edge extension" << seen << false << false;
        QTest::newRow("13 has no kind") << QByteArray("{" + base + R"(,"type":13})") << "Unknown" << seen << false
                                        << false;
        QTest::newRow("14 has no kind") << QByteArray("{" + base + R"(,"type":14})") << "Unknown" << seen << false
                                        << false;
        QTest::newRow("no type") << QByteArray("{" + base + "}") << "Unknown" << seen << false << false;
        QTest::newRow("linux desktop") << QByteArray("{" + base + R"(,"type":10,"isCurrent":true})") << "Linux desktop"
                                       << seen << false << true;
        QTest::newRow("PascalCase keys") << QByteArray(
            R"({"Id":"d1","Name":"Laptop","DeviceIdentifier":"x","Type":0,"LastSeenAt":"2024-03-07T09:05:00Z","IsCurrent":true})")
                                         << "Android" << seen << false << true;
        // A null under the camelCase key counts as absent, so the reader goes on to the PascalCase
        // key: type is null, Type is 9, and the label is that of 9. Taking the null as the answer
        // would give Unknown.
        QTest::newRow("null camel falls back to Pascal") << QByteArray(
            R"({"id":"d1","name":"Laptop","deviceIdentifier":"x","type":null,"Type":9,"LastSeenAt":"2024-03-07T09:05:00Z"})")
                                                         << "macOS desktop" << seen << false << false;
        // A missing date is not an error, unlike a missing identifier. The record is accepted and
        // gets second 0 of the Unix epoch, so lastSeenAt is a valid date even then.
        QTest::newRow("no last seen: the epoch")
            << QByteArray(R"({"id":"d1","name":"L","deviceIdentifier":"x"})") << "Unknown" << epoch << false << false;
        QTest::newRow("unparsable last seen: the epoch")
            << QByteArray(R"({"id":"d1","name":"L","deviceIdentifier":"x","lastSeenAt":"yesterday"})") << "Unknown"
            << epoch << false << false;
        // Pending means requested and not yet acknowledged. The request date alone gives true
        // here; the next row adds the acknowledgement date and gets false.
        QTest::newRow("wipe requested, not acknowledged")
            << QByteArray("{" + base + R"(,"wipeRequestedAt":"2024-03-08T10:00:00Z"})") << "Unknown" << seen << true
            << false;
        QTest::newRow("wipe requested and acknowledged") << QByteArray(
            "{" + base + R"(,"wipeRequestedAt":"2024-03-08T10:00:00Z","wipeAcknowledgedAt":"2024-03-08T11:00:00Z"})")
                                                         << "Unknown" << seen << false << false;
    }

    void readsDeviceRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QFETCH(QDateTime, lastSeen);
        QFETCH(bool, wipePending);
        QFETCH(bool, current);
        // A record the reader refuses throws here and fails the row, so the odd but accepted
        // inputs above are also proof that they do not throw.
        const DeviceInfo device = DeviceInfo::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(DeviceTypes::label(device.type), label);
        QCOMPARE(device.lastSeenAt, lastSeen);
        QCOMPARE(device.isWipePending(), wipePending);
        QCOMPARE(device.isCurrent, current);
        QCOMPARE(device.id, QStringLiteral("d1"));
    }

    void refusesMalformedRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no deviceIdentifier") << QByteArray(R"({"id":"d1","name":"L"})");
        QTest::newRow("no id") << QByteArray(R"({"name":"L","deviceIdentifier":"x"})");
        QTest::newRow("numeric name") << QByteArray(R"({"id":"d1","name":5,"deviceIdentifier":"x"})");
        // Types are checked, not converted: the text "10" is refused although the number 10 is a
        // known type. The same holds for the text "true" as a flag and for a number as a date.
        // Text that is no date is another matter, as it has the right JSON type and yields the
        // epoch.
        QTest::newRow("type as text") << QByteArray(R"({"id":"d1","name":"L","deviceIdentifier":"x","type":"10"})");
        QTest::newRow("date as number") << QByteArray(
            R"({"id":"d1","name":"L","deviceIdentifier":"x","lastSeenAt":5})");
        QTest::newRow("isCurrent as text")
            << QByteArray(R"({"id":"d1","name":"L","deviceIdentifier":"x","isCurrent":"true"})");
    }

    void refusesMalformedRecords()
    {
        QFETCH(QByteArray, json);
        // Passes only for JsonTypeError or a type derived from it; a record that is read without
        // complaint, or another exception, fails the row.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, DeviceInfo::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void listSendsTokenAndDeviceHeader()
    {
        DevicesEnv env;
        // The second argument is the device type and the third marks the current device, so "a"
        // must come back labelled as 15 and "b" as the current one.
        env.server.setDevices({deviceRecord("a", 15), deviceRecord("b", 10, true)});
        DevicesRepository &repository = env.container->read(devicesRepositoryProvider);
        const QList<DeviceInfo> devices = awaitTask(repository.list());
        QCOMPARE(devices.size(), 2);
        QCOMPARE(DeviceTypes::label(devices.at(0).type), QStringLiteral("Edge extension"));
        QVERIFY(devices.at(1).isCurrent);
        const TestHttpRequest request = env.server.matching("GET", "/api/devices").constLast();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(request.header("X-Vexa-Device-Id"), kThisDevice.toUtf8());
    }

    void withoutIdentifierListSendsTokenOnly()
    {
        // Signed in, but with no device identifier stored. The list must still load, with the
        // header left out instead of sent empty.
        DevicesEnv env(true, false);
        awaitTask(env.container->read(devicesRepositoryProvider).list());
        const TestHttpRequest request = env.server.matching("GET", "/api/devices").constLast();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-0"));
        QVERIFY(!request.headers.contains("x-vexa-device-id"));
    }

    void signedOutActionsFailBeforeSending()
    {
        DevicesEnv env(false);
        DevicesRepository &repository = env.container->read(devicesRepositoryProvider);
        // The lambdas are coroutines that use their captures while they run, so the closures must
        // outlive the tasks. The list keeps them alive, and each task is awaited before the next
        // is started.
        const QList<std::function<QCoro::Task<>()>> calls = {
            [&]() -> QCoro::Task<> { co_await repository.list(); },
            [&]() -> QCoro::Task<> { co_await repository.revoke(QStringLiteral("a")); },
            [&]() -> QCoro::Task<> { co_await repository.requestWipe(QStringLiteral("a")); },
            [&]() -> QCoro::Task<> { co_await repository.cancelWipe(QStringLiteral("a")); },
        };
        for (const auto &call : calls) {
            try {
                awaitTask(call());
                // Reached only when the call did not throw. An exception of another type is not
                // caught below and fails the test as well.
                QFAIL("expected not_authenticated");
            } catch (const StateError &e) {
                QCOMPARE(e.message(), QStringLiteral("not_authenticated"));
            }
        }
        // The missing session is noticed before any network traffic: after four failed calls the
        // server has recorded no request.
        QVERIFY(env.server.requests().isEmpty());
    }

    void statusAndAcknowledgementNameTheDeviceOnly()
    {
        DevicesEnv env;
        env.server.orderWipe(kThisDevice);
        DevicesRepository &repository = env.container->read(devicesRepositoryProvider);
        const std::optional<DeviceStatus> status = awaitTask(repository.getMyStatus());
        // The answer is optional, so its presence is tested before the flag is read.
        QVERIFY(status && status->wipeRequired);
        QVERIFY(awaitTask(repository.acknowledgeWipe()));
        QCOMPARE(env.server.wipeAcknowledgements(), QStringList{kThisDevice});
        // By now the server has seen the status query and the acknowledgement. Both identify the
        // device by the header alone, so they work without a session and carry neither a token nor
        // a body.
        for (const TestHttpRequest &request : env.server.requests()) {
            QCOMPARE(request.header("X-Vexa-Device-Id"), kThisDevice.toUtf8());
            QVERIFY(!request.headers.contains("authorization"));
            QVERIFY(request.body.isEmpty());
        }
        // Acknowledged: no longer required; a second acknowledgement fails and says so.
        QVERIFY(!awaitTask(repository.getMyStatus())->wipeRequired);
        QVERIFY(!awaitTask(repository.acknowledgeWipe()));
    }

    void statusAnswersThatMeanNoWipe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("throws");
        QTest::newRow("404") << 404 << QByteArray() << false;
        QTest::newRow("400") << 400 << QByteArray() << false;
        QTest::newRow("405") << 405 << QByteArray() << false;
        QTest::newRow("empty 200") << 200 << QByteArray() << false;
        // Only some failures mean that there is no wipe. A 404, 400 or 405 gives an empty answer,
        // while 401 and 500 are thrown, so a caller can tell "no order" from "could not find out".
        QTest::newRow("401 reaches the caller") << 401 << QByteArray() << true;
        QTest::newRow("500 reaches the caller") << 500 << QByteArray() << true;
        QTest::newRow("text flag is a type failure") << 200 << QByteArray(R"({"wipeRequired":"true"})") << true;
    }

    void statusAnswersThatMeanNoWipe()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, throws);
        DevicesEnv env;
        env.server.failNext("GET", "/api/devices/me/status", status, 1, body);
        bool thrown = false;
        std::optional<DeviceStatus> answer;
        try {
            answer = awaitTask(env.container->read(devicesRepositoryProvider).getMyStatus());
        } catch (...) {
            thrown = true;
        }
        QCOMPARE(thrown, throws);
        // After an exception the answer was never assigned and would be empty in any case, so it
        // is checked only where the call returned.
        if (!throws)
            QVERIFY(!answer);
    }

    void unreachableServerMeansNoWipe()
    {
        // Normally nothing listens on port 1 of the loopback address, so the connection is
        // refused. The second environment has no server address at all. Both must give an empty
        // answer instead of an exception.
        DevicesEnv env(true, true, QStringLiteral("http://127.0.0.1:1"));
        QVERIFY(!awaitTask(env.container->read(devicesRepositoryProvider).getMyStatus()));
        DevicesEnv noBase(true, true, QString());
        QVERIFY(!awaitTask(noBase.container->read(devicesRepositoryProvider).getMyStatus()));
    }

    void refreshKeepsTheListOnFailure()
    {
        DevicesEnv env;
        env.server.setDevices({deviceRecord("a"), deviceRecord("b")});
        DevicesNotifier &notifier = env.container->read(devicesNotifierProvider.notifier);
        awaitTask(notifier.refresh());
        QCOMPARE(notifier.state().devices.size(), 2);
        QVERIFY(!notifier.state().error);

        // A record without its identifier fails the whole list; the old one stays, with the error.
        QJsonObject broken = deviceRecord("c");
        broken.remove("deviceIdentifier");
        env.server.setDevices({deviceRecord("a"), broken});
        awaitTask(notifier.refresh());
        // Still two devices: the list was neither emptied nor cut down to the one good record "a".
        // Since the new answer also holds two records, it is the error below that shows it was
        // refused.
        QCOMPARE(notifier.state().devices.size(), 2);
        QVERIFY(notifier.state().error);
        QVERIFY(!notifier.state().isLoading);

        env.server.setDevices({deviceRecord("a")});
        awaitTask(notifier.refresh());
        // A successful refresh replaces the whole list, from two devices to one, and clears the
        // error left by the failed one.
        QCOMPARE(notifier.state().devices.size(), 1);
        QVERIFY(!notifier.state().error);
    }

    void actionsChangeTheListTheyFind()
    {
        DevicesEnv env;
        env.server.setDevices({deviceRecord("a"), deviceRecord("b"), deviceRecord("c")});
        DevicesNotifier &notifier = env.container->read(devicesNotifierProvider.notifier);
        awaitTask(notifier.refresh());

        awaitTask(notifier.requestWipe(QStringLiteral("b")));
        // The list is a, b, c, so index 1 is "b". The order of the records is kept when one of
        // them is updated.
        QVERIFY(notifier.state().devices.at(1).isWipePending());
        QCOMPARE(env.server.count("POST", "/api/devices/b/wipe"), 1);

        awaitTask(notifier.cancelWipe(QStringLiteral("b")));
        QVERIFY(!notifier.state().devices.at(1).isWipePending());

        awaitTask(notifier.revoke(QStringLiteral("a")));
        QCOMPARE(notifier.state().devices.size(), 2);
        // With "a" gone the list is b, c. From here on index 1 means "c", which the check after
        // the next wipe order relies on.
        QCOMPARE(notifier.state().devices.constFirst().id, QStringLiteral("b"));

        // A wipe ordered but answered without a body leaves the list as it is.
        env.server.failNext("POST", "/api/devices/c/wipe", 200);
        awaitTask(notifier.requestWipe(QStringLiteral("c")));
        QVERIFY(!notifier.state().devices.at(1).isWipePending());

        // A failed action reaches the caller and changes nothing.
        env.server.failNext("DELETE", "/api/devices/b", 500);
        // The exception must pass through the notifier, because the caller has to report it. The
        // device may leave the list only after the server has confirmed the removal, hence still
        // two entries.
        QVERIFY_THROWS_EXCEPTION(HttpException, awaitTask(notifier.revoke(QStringLiteral("b"))));
        QCOMPARE(notifier.state().devices.size(), 2);
    }
};

OLVARIN_TEST(DevicesDataTest)
#include "tst_devices_data.moc"
