/*
 * Exercises, against fakes, the adapters that pass fill, permission and previous-application
 * requests on to whatever auto-fill an AutoFillSlot holds. Two tests build the adapter before
 * anything is installed and then install the fake, so the slot has to be consulted at each call
 * and not just at construction. The last test drives the wait for a launched program with a fake
 * tracker and a clock moved by hand, so its 15 second limit costs no real time.
 */
#include "core/services/platform_auto_fill_service.h"
#include "core/services/previous_application_tracker.h"
#include "support/await_task.h"
#include "support/fake_auto_fill.h"
#include "support/fake_clock.h"
#include "support/fake_previous_application_tracker.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestAutoFillBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fillResult_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<FillOutcome>("outcome");
        QTest::addColumn<AutoFillResult>("result");
        QTest::newRow("filled") << true << FillOutcome::Filled << AutoFillResult::Success;
        QTest::newRow("no target") << true << FillOutcome::NoTarget << AutoFillResult::NoTarget;
        QTest::newRow("no permission") << true << FillOutcome::NoPermission << AutoFillResult::NoPermission;
        QTest::newRow("no fields") << true << FillOutcome::NoFields << AutoFillResult::NoFields;
        // This outcome and the next two collapse into Failed, so a caller cannot tell from the
        // result which of them happened.
        QTest::newRow("busy") << true << FillOutcome::Busy << AutoFillResult::Failed;
        QTest::newRow("focus lost") << true << FillOutcome::FocusLost << AutoFillResult::Failed;
        QTest::newRow("closed") << true << FillOutcome::Closed << AutoFillResult::Failed;
        // The outcome is only a filler here: the fake never gets into the slot, so Failed has to
        // come from the bridge itself.
        QTest::newRow("no auto-fill installed") << false << FillOutcome::Filled << AutoFillResult::Failed;
    }
    void fillResult()
    {
        QFETCH(bool, installed);
        QFETCH(FillOutcome, outcome);
        QFETCH(AutoFillResult, result);
        AutoFillSlot slot;
        FakeAutoFill autoFill;
        autoFill.outcome = outcome;
        if (installed)
            slot.install(&autoFill);
        HostAutoFillService bridge(slot);
        QCOMPARE(awaitTask(bridge.fill(QStringLiteral("bob"), QStringLiteral("pw"))), result);
        // Without an auto-fill the fake must see no call at all; with one, a single fill must not
        // be repeated, whatever its outcome.
        QCOMPARE(autoFill.fills.size(), installed ? 1 : 0);
    }

    void fillPassesTheCredentialsAsGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::newRow("both") << std::optional<QString>("bob") << std::optional<QString>("s3cret");
        QTest::newRow("both absent") << std::optional<QString>() << std::optional<QString>();
        // An optional holding an empty text differs from an absent one, so a bridge that folded ""
        // into nullopt would fail this row.
        QTest::newRow("empty texts as they are") << std::optional<QString>("") << std::optional<QString>("");
    }
    void fillPassesTheCredentialsAsGiven()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, password);
        AutoFillSlot slot;
        FakeAutoFill autoFill;
        slot.install(&autoFill);
        HostAutoFillService bridge(slot);
        awaitTask(bridge.fill(username, password));
        // QCOMPARE leaves the function when it fails, so first() below is not reached on an empty
        // list.
        QCOMPARE(autoFill.fills.size(), 1);
        QCOMPARE(autoFill.fills.first().username, username);
        QCOMPARE(autoFill.fills.first().password, password);
    }

    void requestPermissionWithAndWithoutAutoFill()
    {
        AutoFillSlot slot;
        HostAutoFillService bridge(slot);
        // The check is that this call finishes at all with an empty slot.
        awaitTask(bridge.requestPermission()); // none installed
        FakeAutoFill autoFill;
        slot.install(&autoFill);
        awaitTask(bridge.requestPermission());
        QCOMPARE(autoFill.permissionRequests, 1);
    }

    void previousApplicationFromTheAutoFill()
    {
        AutoFillSlot slot;
        HostPreviousApplicationTracker tracker(slot);
        QCOMPARE(awaitTask(tracker.previousApplication()), std::nullopt); // none installed
        FakeAutoFill autoFill;
        slot.install(&autoFill);
        QCOMPARE(awaitTask(tracker.previousApplication()), std::nullopt); // no other application yet
        autoFill.last = LastOtherApplication{7, WindowOwner{0x400001, 4242, "/usr/bin/anydesk", "Anydesk"}};
        const std::optional<PreviousApplication> app = awaitTask(tracker.previousApplication());
        QVERIFY(app);
        QCOMPARE(app->activation, 7u);
        QCOMPARE(app->pid, 4242);
        // The names ask for a match regardless of case. A dotted identifier matches too, although
        // neither text of the owner contains "com.example".
        QVERIFY(app->isOneOf({"anydesk"}));
        QVERIFY(app->isOneOf({"com.example.AnyDesk"}));
        // An empty name must match nothing, which a plain substring test would get wrong.
        QVERIFY(!app->isOneOf({"teamviewer", ""}));
    }

    // Only an activation of the launched program after the launch ends the wait.
    void waitForLaunchedApplication_()
    {
        FakeClock clock;
        FakePreviousApplicationTracker tracker;
        tracker.activate(QStringLiteral("anydesk")); // already in front before the launch
        const std::optional<PreviousApplication> before = tracker.current;
        std::optional<bool> done;
        // The captures live in the lambda object and not in the coroutine's frame, so run and the
        // locals it refers to must outlive both tasks.
        auto run = [&]() -> QCoro::Task<> {
            auto waiting = waitForLaunchedApplication(tracker, clock, before, {"anydesk"}, 15s);
            done = co_await waiting;
        };
        // A QCoro task starts running when it is called, so the wait is already under way before
        // the clock first moves.
        QCoro::Task<> running = run();
        clock.advance(1s);
        QVERIFY(!done);
        tracker.activate(QStringLiteral("firefox"));
        clock.advance(1s);
        QVERIFY(!done);
        tracker.activate(QStringLiteral("/usr/bin/anydesk"));
        // One step of 250 ms has to be enough to notice the activation, and the full path has to
        // match the bare name "anydesk".
        clock.advance(250ms);
        QCOMPARE(done, std::optional<bool>(true));

        done.reset();
        tracker.current.reset();
        QCoro::Task<> timingOut = run();
        // 14750 ms plus the 250 ms below make exactly the 15 s limit: still waiting one step
        // earlier, false once it is reached.
        clock.advance(14750ms);
        QVERIFY(!done);
        clock.advance(250ms);
        QCOMPARE(done, std::optional<bool>(false));
        QCOMPARE(clock.activeTimers(), 0);
    }
};

OLVARIN_TEST_GUILESS(TestAutoFillBridge)
#include "tst_auto_fill_bridge.moc"
