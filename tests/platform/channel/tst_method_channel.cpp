/*
 * Checks the way of a method call through a named channel: the handler registered under that name
 * produces a MethodResult, which reaches the caller of invokeMethod as a value or as an exception.
 * The echo handler supplies a success, a delayed success, an error and a refusal, and awaitTask
 * waits for each reply.
 */
#include "platform/channel/method_channel.h"

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {

// The call is taken by value, so the coroutine frame keeps its own copy across a co_await.
QCoro::Task<MethodResult> echo(MethodCall call)
{
    if (call.method == "echo")
        co_return MethodResult::success(call.arguments);
    if (call.method == "later") {
        // The timer lives in the coroutine frame and so outlasts the suspension; the reply needs a
        // running event loop.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10);
        co_await timer;
        co_return MethodResult::success(QStringLiteral("late"));
    }
    if (call.method == "fail")
        co_return MethodResult::error("NO_TARGET", "no_target", QVariantMap{{"pid", 7}});
    co_return MethodResult::notImplemented();
}

} // namespace

class TestMethodChannel : public QObject
{
    Q_OBJECT
private slots:
    void repliesReachTheCaller()
    {
        auto registry = std::make_shared<MethodChannelRegistry>();
        registry->setHandler("test/echo", echo);
        MethodChannel channel(registry, "test/echo");

        // The null password checks that a key without a value survives the round trip.
        const QVariantMap args{{"username", "alice"}, {"password", QVariant()}};
        QCOMPARE(awaitTask(channel.invokeMethod("echo", args)), QVariant(args));
        QCOMPARE(awaitTask(channel.invokeMethod("later")), QVariant("late"));
        try {
            awaitTask(channel.invokeMethod("fail"));
            QFAIL("no error");
        } catch (const MethodChannelError &e) {
            QCOMPARE(e.code(), QString("NO_TARGET"));
            QCOMPARE(e.message(), QString("no_target"));
            QCOMPARE(e.details().toMap().value("pid"), QVariant(7));
        }
        QVERIFY_THROWS_EXCEPTION(MethodNotImplemented, awaitTask(channel.invokeMethod("other")));
    }

    void unknownOrRemovedChannelIsNotImplemented()
    {
        auto registry = std::make_shared<MethodChannelRegistry>();
        // Asked directly, the registry returns NotImplemented as a result; a MethodChannel throws
        // it instead, as below.
        const MethodResult none = awaitTask(registry->invoke("nobody", MethodCall{"x", {}}));
        QCOMPARE(none.kind(), MethodResult::Kind::NotImplemented);

        registry->setHandler("test/echo", echo);
        QVERIFY(registry->hasHandler("test/echo"));
        // An empty handler removes the registration.
        registry->setHandler("test/echo", {});
        QVERIFY(!registry->hasHandler("test/echo"));
        QVERIFY_THROWS_EXCEPTION(MethodNotImplemented,
                                 awaitTask(MethodChannel(registry, "test/echo").invokeMethod("echo")));
    }
};

OLVARIN_TEST_GUILESS(TestMethodChannel)
#include "tst_method_channel.moc"
