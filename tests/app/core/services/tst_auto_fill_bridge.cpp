#include "core/services/platform_auto_fill_service.h"
#include "core/services/platform_sync_services.h"
#include "core/services/previous_application_tracker.h"
#include "platform/channel/method_channel.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_previous_application_tracker.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The host's side of the channel as a test sets it: one reply for every call, and the calls.
struct Host
{
    std::shared_ptr<MethodChannelRegistry> registry = std::make_shared<MethodChannelRegistry>();
    QList<MethodCall> calls;
    MethodResult reply = MethodResult::success();

    void serve()
    {
        registry->setHandler(HostAutoFillService::channelName, [this](MethodCall call) -> QCoro::Task<MethodResult> {
            calls.append(call);
            co_return reply;
        });
    }
};

} // namespace

class TestAutoFillBridge : public QObject
{
    Q_OBJECT

private slots:
    void fillResult_data()
    {
        QTest::addColumn<bool>("served");
        QTest::addColumn<int>("kind"); // MethodResult::Kind
        QTest::addColumn<QString>("code");
        QTest::addColumn<AutoFillResult>("result");
        using K = MethodResult::Kind;
        QTest::newRow("no value") << true << int(K::Success) << "" << AutoFillResult::success;
        QTest::newRow("NO_TARGET") << true << int(K::Error) << "NO_TARGET" << AutoFillResult::noTarget;
        QTest::newRow("NO_PERMISSION") << true << int(K::Error) << "NO_PERMISSION" << AutoFillResult::noPermission;
        QTest::newRow("NO_FIELDS") << true << int(K::Error) << "NO_FIELDS" << AutoFillResult::noFields;
        QTest::newRow("INVALID_ARGS") << true << int(K::Error) << "INVALID_ARGS" << AutoFillResult::axFailed;
        QTest::newRow("wrong case") << true << int(K::Error) << "no_target" << AutoFillResult::axFailed;
        QTest::newRow("other code") << true << int(K::Error) << "BUSY" << AutoFillResult::axFailed;
        QTest::newRow("not implemented") << true << int(K::NotImplemented) << "" << AutoFillResult::axFailed;
        QTest::newRow("no handler") << false << int(K::Success) << "" << AutoFillResult::axFailed;
    }
    void fillResult()
    {
        QFETCH(bool, served);
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(AutoFillResult, result);
        Host host;
        if (served)
            host.serve();
        if (kind == int(MethodResult::Kind::Error))
            host.reply = MethodResult::error(code, code.toLower());
        else if (kind == int(MethodResult::Kind::NotImplemented))
            host.reply = MethodResult::notImplemented();
        HostAutoFillService bridge(*host.registry);
        QCOMPARE(awaitTask(bridge.fill(QStringLiteral("bob"), QStringLiteral("pw"))), result);
    }

    void fillSendsBothKeys_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::newRow("both") << std::optional<QString>("bob") << std::optional<QString>("s3cret");
        QTest::newRow("both absent") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("empty texts as they are") << std::optional<QString>("") << std::optional<QString>("");
    }
    void fillSendsBothKeys()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, password);
        Host host;
        host.serve();
        HostAutoFillService bridge(*host.registry);
        awaitTask(bridge.fill(username, password));
        QCOMPARE(host.calls.size(), 1);
        QCOMPARE(host.calls.first().method, QStringLiteral("fillCredentials"));
        const QVariantMap args = host.calls.first().arguments.toMap();
        QCOMPARE(args.keys(), QStringList({"password", "username"}));
        QCOMPARE(args.value("username").isNull(), !username.has_value());
        QCOMPARE(args.value("password").isNull(), !password.has_value());
        if (username)
            QCOMPARE(args.value("username").toString(), *username);
        if (password)
            QCOMPARE(args.value("password").toString(), *password);
    }

    void requestPermissionSwallowsEverything()
    {
        Host host;
        HostAutoFillService bridge(*host.registry);
        awaitTask(bridge.requestPermission()); // no handler
        host.serve();
        for (const MethodResult &reply : {MethodResult::notImplemented(), MethodResult::error(QStringLiteral("X")),
                                          MethodResult::success()}) {
            host.reply = reply;
            awaitTask(bridge.requestPermission());
        }
        QCOMPARE(host.calls.size(), 3);
        QCOMPARE(host.calls.last().method, QStringLiteral("requestPermission"));
        QVERIFY(!host.calls.last().arguments.isValid());
    }

    // The platform stores of logins do nothing here: nothing reaches the host.
    void platformCachesSendNothing()
    {
        Host host;
        host.serve();
        HostAutoFillService bridge(*host.registry);
        const QList<QVariantMap> logins{{{"id", "1"}, {"password", "pw"}}};
        awaitTask(bridge.updateCredentialCache(logins));
        awaitTask(bridge.clearCredentialCache());
        UnsupportedWatchSyncService watch;
        UnsupportedWidgetSyncService widget;
        awaitTask(watch.syncItems(logins));
        awaitTask(watch.clear());
        awaitTask(widget.syncItems(logins));
        awaitTask(widget.clear());
        QVERIFY(host.calls.isEmpty());
    }

    void previousApplicationOverTheChannel()
    {
        Host host;
        HostPreviousApplicationTracker tracker(*host.registry);
        QCOMPARE(awaitTask(tracker.previousApplication()), std::nullopt); // no handler
        host.serve();
        host.reply = MethodResult::success(QVariantMap{{"activation", 7}, {"pid", 4242},
                                                       {"executable", "/usr/bin/anydesk"}, {"windowClass", "Anydesk"}});
        const std::optional<PreviousApplication> app = awaitTask(tracker.previousApplication());
        QVERIFY(app);
        QCOMPARE(app->activation, 7u);
        QCOMPARE(app->pid, 4242);
        QVERIFY(app->isOneOf({"anydesk"}));
        QVERIFY(app->isOneOf({"com.example.AnyDesk"}));
        QVERIFY(!app->isOneOf({"teamviewer", ""}));
        host.reply = MethodResult::success();
        QCOMPARE(awaitTask(tracker.previousApplication()), std::nullopt);
    }

    // Only an activation of the launched program after the launch ends the wait.
    void waitForLaunchedApplication_()
    {
        FakeClock clock;
        FakePreviousApplicationTracker tracker;
        tracker.activate(QStringLiteral("anydesk")); // already in front before the launch
        const std::optional<PreviousApplication> before = tracker.current;
        std::optional<bool> done;
        auto run = [&]() -> QCoro::Task<> {
            auto waiting = waitForLaunchedApplication(tracker, clock, before, {"anydesk"}, 15s);
            done = co_await waiting;
        };
        QCoro::Task<> running = run();
        clock.advance(1s);
        QVERIFY(!done);
        tracker.activate(QStringLiteral("firefox"));
        clock.advance(1s);
        QVERIFY(!done);
        tracker.activate(QStringLiteral("/usr/bin/anydesk"));
        clock.advance(250ms);
        QCOMPARE(done, std::optional<bool>(true));

        done.reset();
        tracker.current.reset();
        QCoro::Task<> timingOut = run();
        clock.advance(14750ms);
        QVERIFY(!done);
        clock.advance(250ms);
        QCOMPARE(done, std::optional<bool>(false));
        QCOMPARE(clock.activeTimers(), 0);
    }
};

OLVARIN_TEST_GUILESS(TestAutoFillBridge)
#include "tst_auto_fill_bridge.moc"
