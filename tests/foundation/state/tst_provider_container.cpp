/*
 * Checks when a provider container builds a value, shares it, takes an override instead, rebuilds
 * it after a change and disposes of it. The providers at namespace scope hold only the factories,
 * and each test reads them through containers of its own. The base and doubled factories log their
 * steps in a shared event list, while the asynchronous ones wait on a shared gate, so a test can
 * look at the loading state before it calls openGate(). Because the gate, the log and the counters
 * are globals, init() renews them before each test, and expected numbers start from zero.
 */
#include "foundation/state/provider_family.h"
#include "foundation/state/state.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <qcoro/qcorosignal.h>

// Named, not anonymous: the container's coroutine templates hold these types in their frames,
// and a frame type from a header may not carry a member of a type without linkage.
namespace provider_container_test {

// Lets a test decide when an asynchronous factory continues.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

Gate *gate = nullptr;
int futureBuilds = 0;

// Awaiting coroutines resume through queued calls: run them before looking.
void openGate()
{
    // An emission is not remembered: it reaches only the coroutines already waiting, so a build
    // that starts later needs another call.
    Q_EMIT gate->opened();
    QCoreApplication::processEvents();
}
QStringList events;

// A type of its own lets the tests check that the factory's exception arrives with its type
// intact, not merely as some runtime error.
class Fault : public std::runtime_error
{
public:
    Fault() : std::runtime_error("Bad state: Call init() first") {}
};

// The return type is spelled out because a body that only throws would be deduced as returning
// void.
inline const Provider<QString> faultyProvider{[](Ref &) -> std::shared_ptr<QString> { throw Fault(); }};

inline const Provider<int> baseProvider{[](Ref &ref) {
    events << QStringLiteral("build base");
    ref.onDispose([] { events << QStringLiteral("dispose base"); });
    return std::make_shared<int>(1);
}};

// Watching the base value inside the factory ties this value to it: 1 * 2 = 2, and invalidating
// the base disposes this one too. The log line comes before the watch, so "build doubled" stands
// ahead of "build base". Two dispose callbacks make the order within one provider visible.
inline const Provider<int> doubledProvider{[](Ref &ref) {
    events << QStringLiteral("build doubled");
    ref.onDispose([] { events << QStringLiteral("dispose doubled"); });
    ref.onDispose([] { events << QStringLiteral("dispose doubled 2"); });
    return std::make_shared<int>(ref.watch(baseProvider) * 2);
}};

QCoro::Task<int> slowCount(Ref &)
{
    // The number is taken before the wait, so it identifies the build whatever happens while it is
    // suspended: the first build gives 10, the second 20.
    const int n = ++futureBuilds;
    auto opened = qCoro(gate, &Gate::opened);
    co_await opened;
    co_return n * 10;
}

QCoro::Task<int> failing(Ref &)
{
    auto opened = qCoro(gate, &Gate::opened);
    co_await opened;
    throw std::runtime_error("no_cache");
}

inline const FutureProvider<int> countProvider{slowCount};

class Counter : public Notifier<int>
{
public:
    void increment() { setState(state() + 1); }

protected:
    int build() override { return 100; }
};
inline const NotifierProvider<Counter> counterProvider;

inline const Provider<QString> counterTextProvider{
    [](Ref &ref) { return std::make_shared<QString>(QString::number(ref.watch(counterProvider))); }};

class Loader : public AsyncNotifier<QString>
{
public:
    // Sets the error state directly, without running build() or waiting for the gate.
    void fail() { setState(AsyncValue<QString>::error(std::make_exception_ptr(std::runtime_error("x")))); }

protected:
    QCoro::Task<QString> build() override
    {
        auto opened = qCoro(gate, &Gate::opened);
        co_await opened;
        co_return QStringLiteral("loaded");
    }
};
inline const AsyncNotifierProvider<Loader> loaderProvider;

// Counts factory runs over all arguments of the family, so a cached or overridden label leaves it
// unchanged.
int familyBuilds = 0;
inline const ProviderFamily<QString, int> labelFamily{[](Ref &, const int &n) {
    ++familyBuilds;
    return std::make_shared<QString>(QStringLiteral("label %1").arg(n));
}};

} // namespace provider_container_test

using namespace provider_container_test;

class TestProviderContainer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        gate = new Gate;
        futureBuilds = 0;
        familyBuilds = 0;
        events.clear();
    }
    // Runs after the test function has returned, when its local containers and tasks are already
    // gone.
    void cleanup() { delete gate; }

    void createsLazilyOncePerContainer()
    {
        ProviderContainer a;
        QVERIFY(events.isEmpty());
        QCOMPARE(a.read(doubledProvider), 2);
        QCOMPARE(a.read(doubledProvider), 2);
        // Two reads leave one build of each provider, and reading the doubled value was enough to
        // build the base.
        QCOMPARE(events, QStringList({"build doubled", "build base"}));
        // A second container has instances of its own.
        ProviderContainer b;
        // Both values equal 1, so only their addresses can show that the containers do not share
        // an instance.
        QVERIFY(&a.read(baseProvider) != &b.read(baseProvider));
    }

    void factoryFailureSurfacesUntilOverridden()
    {
        ProviderContainer plain;
        QVERIFY_THROWS_EXCEPTION(Fault, plain.read(faultyProvider));
        QVERIFY_THROWS_EXCEPTION(Fault, plain.read(faultyProvider)); // not cached as built

        ProviderContainer overridden({faultyProvider.overrideWithValue(std::make_shared<QString>("ok"))});
        QCOMPARE(overridden.read(faultyProvider), QString("ok"));
    }

    void overrideReplacesTheFactory()
    {
        ProviderContainer container({baseProvider.overrideWith([](Ref &) { return std::make_shared<int>(21); }),
                                     countProvider.overrideWithValue(7)});
        // The doubled factory itself is not overridden, but its watch gets the replaced base: 21 *
        // 2 = 42.
        QCOMPARE(container.read(doubledProvider), 42);
        QCOMPARE(container.read(countProvider).value(), 7); // ready at once, no loading
        QCOMPARE(futureBuilds, 0);
        QVERIFY(!events.contains("build base"));
    }

    void invalidatedAsyncProviderReportsLoadingThenNewValue()
    {
        ProviderContainer container;
        QList<AsyncValue<int>> seen;
        // The listener is not told the state at the time of listening, so the first loading state
        // is missing from the list below.
        auto sub = container.listen(countProvider, [&](const AsyncValue<int> &v) { seen << v; });
        QVERIFY(container.read(countProvider).isLoading());
        openGate();
        QCOMPARE(container.read(countProvider).value(), 10);

        // The listener makes the rebuild start at once. The second build is therefore already
        // waiting when the gate opens, and no read is needed in between.
        container.invalidate(countProvider);
        openGate();
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].value(), 10);
        QVERIFY(seen[1].isLoading());
        QCOMPARE(seen[2].value(), 20);
    }

    void staleAsyncBuildIsDropped()
    {
        ProviderContainer container;
        QVERIFY(container.read(countProvider).isLoading()); // build 1 waits
        container.invalidate(countProvider);
        QVERIFY(container.read(countProvider).isLoading()); // build 2 waits
        openGate();                                         // both resume; only build 2 may publish
        // Build 1 would have given 10, so 20 shows that its late result did not replace that of
        // build 2.
        QCOMPARE(container.read(countProvider).value(), 20);
    }

    void asyncErrorCarriesTheException()
    {
        ProviderContainer container({countProvider.overrideWith(failing)});
        // The emission finds no waiting coroutine, because the overriding factory starts only with
        // the first read below.
        openGate(); // nothing built yet: no effect
        QVERIFY(container.read(countProvider).isLoading());
        openGate();
        const auto v = container.read(countProvider);
        QVERIFY(v.hasError());
        QCOMPARE(v.errorMessage(), QString("no_cache"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(v.exception()));
    }

    void futureWaitsForTheValue()
    {
        ProviderContainer container;
        int result = 0;
        // The lambda needs a name: its coroutine reaches the captures through the closure object,
        // which must live until the coroutine has finished. A temporary would be gone after the
        // first suspension.
        auto waiter = [&]() -> QCoro::Task<> { result = co_await container.future(countProvider); };
        auto task = waiter();
        QCOMPARE(result, 0);
        openGate();
        QTRY_COMPARE(result, 10);
    }

    // Changes often come several at once (a lock clears many lists): the waiting future
    // resumes once and keeps waiting, with nothing left behind that points into its past wait.
    void futureOutlivesSeveralChangesInOneGo()
    {
        ProviderContainer container;
        int result = 0;
        auto waiter = [&]() -> QCoro::Task<> { result = co_await container.future(countProvider); };
        auto task = waiter();
        // The counter has nothing to do with the awaited provider, so its changes must neither
        // complete the future nor disturb it.
        auto &counter = container.read(counterProvider.notifier);
        for (int i = 0; i < 3; ++i)
            counter.increment();
        // Lets anything queued by the first burst run, so that the second burst meets the future
        // after it has had the chance to resume and wait again.
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            counter.increment();
        openGate();
        // A result of 10 also shows that the changes started no second build, which would have
        // given 20.
        QTRY_COMPARE(result, 10);
    }

    void watcherFollowsInvalidationOfItsDependency()
    {
        ProviderContainer container;
        QList<int> seen;
        auto sub = container.listen(doubledProvider, [&](int v) { seen << v; });
        // Drops the entries of the first build, made by listen(), so that only the effects of the
        // invalidation are compared.
        events.clear();
        container.invalidate(baseProvider);
        // The watcher is disposed with its dependency and, being listened, rebuilt at once.
        QCOMPARE(events,
                 QStringList({"dispose base", "dispose doubled", "dispose doubled 2", "build doubled", "build base"}));
        // The rebuilt value equals the old one, yet the listener is called, and only once although
        // two providers were rebuilt.
        QCOMPARE(seen, QList<int>({2}));
    }

    void watcherFollowsNotifierState()
    {
        ProviderContainer container;
        QCOMPARE(container.read(counterTextProvider), QString("100"));
        Counter &counter = container.read(counterProvider.notifier);
        counter.increment();
        QCOMPARE(container.read(counterProvider), 101);
        QCOMPARE(container.read(counterTextProvider), QString("101")); // rebuilt lazily
        // Invalidation runs build() again, so the state falls from 101 back to 100 while
        // references to the notifier stay valid.
        container.invalidate(counterProvider);
        QCOMPARE(container.read(counterProvider), 100);
        QCOMPARE(&container.read(counterProvider.notifier), &counter); // same notifier, rebuilt
    }

    void listenerEndsWithItsSubscription()
    {
        ProviderContainer container;
        QList<int> seen;
        {
            // The last argument asks for the current value at once, hence the 100 ahead of the
            // 101. The increment after the block makes the state 102, which must not arrive.
            auto sub = container.listen(
                counterProvider, [&](int v) { seen << v; }, true);
            container.read(counterProvider.notifier).increment();
        }
        container.read(counterProvider.notifier).increment();
        QCOMPARE(seen, QList<int>({100, 101}));

        // A subscription may outlive its container.
        auto other = std::make_unique<ProviderContainer>();
        ProviderSubscription late = other->listen(counterProvider, [](int) {});
        // Without this reset the subscription, declared last, would be destroyed before the
        // container, and the case would not be tested.
        other.reset();
    }

    void asyncNotifierLoadsAndChanges()
    {
        ProviderContainer container;
        QStringList seen;
        auto sub = container.listen(loaderProvider, [&](const AsyncValue<QString> &v) {
            seen << (v.isLoading() ? "loading" : v.hasError() ? "error" : v.value());
        });
        QVERIFY(container.read(loaderProvider).isLoading());
        openGate();
        container.read(loaderProvider.notifier).fail();
        container.invalidate(loaderProvider);
        openGate();
        // The error comes from fail() without the gate; the invalidation then reports loading
        // again and needs a second opening to finish.
        QCOMPARE(seen, QStringList({"loaded", "error", "loading", "loaded"}));
    }

    void familyCachesPerArgument()
    {
        QCOMPARE(&labelFamily(1), &labelFamily(1));
        QVERIFY(&labelFamily(1) != &labelFamily(2));
        ProviderContainer container({labelFamily(3).overrideWithValue(std::make_shared<QString>("three"))});
        QString &one = container.read(labelFamily(1));
        QCOMPARE(one, QString("label 1"));
        QCOMPARE(&container.read(labelFamily(1)), &one);
        QCOMPARE(container.read(labelFamily(2)), QString("label 2"));
        QCOMPARE(container.read(labelFamily(3)), QString("three"));
        // Arguments 1 and 2 ran the factory once each. The second read of 1 was cached, and 3 came
        // from its override.
        QCOMPARE(familyBuilds, 2);
    }

    void containerDisposesDependentsFirst()
    {
        {
            ProviderContainer container;
            container.read(doubledProvider);
            events.clear();
        }
        // The reverse of an invalidation, where the base is disposed first: here the dependent
        // goes before what it watches. Callbacks of one provider keep their order of registration
        // in both cases.
        QCOMPARE(events, QStringList({"dispose doubled", "dispose doubled 2", "dispose base"}));
    }
};

OLVARIN_TEST_GUILESS(TestProviderContainer)
#include "tst_provider_container.moc"
