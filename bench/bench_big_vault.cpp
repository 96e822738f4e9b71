// A server vault of 10,000 and 100,000 items, as a user meets it: the sync answer through the real
// server vault, worker pool and vault notifier, with the vault page on screen, until every item is
// decrypted and every count final; then one search key. Reported against the bare decryption floor
// of the same cipher strings (keys set up once, nothing allocated per value, on one core), and
// against the floor as it was measured before (keys set up for every value).
//
// Each sync also with the answer spaced out between its tokens, as many JSON writers send it.
//
// Also an offline start of the same vaults from what a sync left in the offline store.
//
// Run one size at a time, on a machine as idle as it gets:
//   build/bench/bench_big_vault --benchmark_filter='/100000/'
// The window path with Qt's accessibility bridge on, on a virtual display with its own session bus:
//   QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 xvfb-run -a dbus-run-session -- build/bench/bench_big_vault ...

#include "core/crypto/crypto_primitives.h"
#include "core/widgets/localization_scope.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/data/sync_answer_reader.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/domain/vault_store.h"

#include "bench_cipher_strings.h"
#include "bench_server_services.h"
#include "process_measures.h"
#include "widget_benchmark_main.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct Vault
{
    QByteArray masterKey;
    QByteArray userKey;
    QByteArray answer;
    QByteArray spacedAnswer;         // the same, laid out with newlines and indents
    QList<QByteArray> cipherStrings; // every one the full decryption opens
};

Vault makeVault(int items)
{
    Vault v;
    v.masterKey = randomBytes(32);
    v.userKey = randomBytes(64);
    const SecureBytes enc = hkdfExpandSha256(v.masterKey, "enc", 32);
    const SecureBytes mac = hkdfExpandSha256(v.masterKey, "mac", 32);
    const QByteArray stretched = enc.toByteArray() + mac.toByteArray();
    const auto e = [&](const QString &plain) {
        const QString cs = encryptWith(v.userKey, plain.toUtf8());
        v.cipherStrings.append(cs.toLatin1());
        return cs;
    };
    QJsonArray folders;
    for (int f = 0; f < 40; ++f)
        folders.append(
            QJsonObject{{"id", QStringLiteral("folder-%1").arg(f)}, {"name", e(QStringLiteral("Folder %1").arg(f))}});
    QJsonArray ciphers;
    for (int i = 0; i < items; ++i) {
        const bool login = i % 4 != 0;
        QJsonObject c{{"id", QStringLiteral("item-%1").arg(i)},
                      {"type", login ? 1 : 2},
                      {"name", e(QStringLiteral("Account %1 at service %2").arg(i).arg(i % 997))},
                      {"notes", e(QStringLiteral("Some notes for item %1").arg(i))},
                      {"revisionDate", "2024-06-01T12:00:00.000Z"},
                      {"favorite", i % 9 == 0}};
        if (i % 3)
            c["folderId"] = QStringLiteral("folder-%1").arg(i % 40);
        if (login) {
            c["login"] = QJsonObject{
                {"username", e(QStringLiteral("user%1@example.com").arg(i))},
                {"password", e(QStringLiteral("correct horse battery %1").arg(i))},
                {"uris", QJsonArray{QJsonObject{{"uri", e(QStringLiteral("https://site%1.example").arg(i))}}}}};
        } else {
            c["secureNote"] = QJsonObject{{"type", 0}};
        }
        if (i % 50 == 0)
            c["deletedDate"] = "2024-06-02T12:00:00.000Z";
        ciphers.append(c);
    }
    const QJsonObject profile{{"key", encryptWith(stretched, v.userKey)}, {"organizations", QJsonArray()}};
    const QJsonObject answer{
        {"profile", profile}, {"folders", folders}, {"collections", QJsonArray()}, {"ciphers", ciphers}};
    v.answer = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    v.spacedAnswer = QJsonDocument(answer).toJson(QJsonDocument::Indented);
    return v;
}

// How many item objects exist at once: those the server vault's decryptor caches and those the
// state holds, the same object counted once.
qsizetype itemObjects(ServerVault &vault, const VaultItemMap &published)
{
    const QList<std::shared_ptr<const VaultItem>> cached = vault.decryptor().cachedItems();
    QSet<const VaultItem *> distinct;
    distinct.reserve(cached.size() + published.size());
    for (const std::shared_ptr<const VaultItem> &item : cached)
        distinct.insert(item.get());
    for (auto it = published.cbegin(); it != published.cend(); ++it)
        distinct.insert(&*it);
    return distinct.size();
}

// The server vault over the fake server, the notifier over it, and the vault page over the notifier.
struct App : BenchServerServices
{
    std::shared_ptr<ServerVault> vault;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    VaultPage *page = nullptr;

    explicit App(const Vault &v, bool spaced = false)
        : BenchServerServices(spaced ? v.spacedAnswer : v.answer), masterKey(v.masterKey)
    {
        open();
    }
    ~App()
    {
        root.reset();
        container.reset();
    }

    // A fresh server vault, notifier and page over the same offline store, as a new start of the
    // app on this profile finds them.
    void reopen()
    {
        root.reset();
        container.reset();
        vault.reset();
        open();
    }

    ServerVaultNotifier &notifier() { return container->read(serverVaultNotifierProvider.notifier); }
    QByteArray masterKey;

private:
    void open()
    {
        vault = newServerVault(masterKey);
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(vault)),
            vaultCacheServiceProvider.overrideWithValue(cache),
            // The page reads the vault through the store of the mode, the server's here.
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        });
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
        page = serverVaultPage(*container, root.get());
        auto *layout = new QVBoxLayout(root.get());
        layout->addWidget(page);
        root->resize(1200, 800);
    }

public:
    // The fake server's own CPU time so far: it runs in this process, but it is no work of the app.
    double serverCpuMs()
    {
        double ms = 0;
        server.onServer([&ms](FakeVaultServer &) { ms = cpuMs(CLOCK_THREAD_CPUTIME_ID); });
        return ms;
    }
    bool fullyDecrypted(int items)
    {
        const ServerVaultStateLoaded *s = loadedState(notifier().state());
        return s && s->fullItems().size() == items;
    }
};

const Vault &vaultOf(int items)
{
    static std::map<int, Vault> made;
    auto it = made.find(items);
    if (it == made.end())
        it = made.emplace(items, makeVault(items)).first;
    return it->second;
}

// Sign-in to "every item decrypted and counted", then one search key, with the page on screen.
void BM_SyncToDecrypted(benchmark::State &state)
{
    const int items = int(state.range(0));
    const bool spaced = state.range(1) != 0;
    const Vault &vault = vaultOf(items);
    // The least of three passes: a floor taken on a busy machine reads high, never low.
    double floorMs = std::numeric_limits<double>::max();
    qsizetype opened = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double floorStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        opened = rawDecrypt(vault.cipherStrings, vault.userKey);
        floorMs = std::min(floorMs, cpuMs(CLOCK_THREAD_CPUTIME_ID) - floorStart);
    }
    if (opened != vault.cipherStrings.size()) {
        state.SkipWithError("the floor did not open every value");
        return;
    }
    const double oldFloorStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    rawDecryptSettingUpEachValue(vault.cipherStrings, vault.userKey);
    const double oldFloorMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - oldFloorStart;

    double processCpu = 0, serverCpu = 0, uiCpu = 0, wall = 0, searchCpu = 0, searchWall = 0, searchSlice = 0, rss = 0,
           copies = 0, appRss = 0;
    qint64 longestGap = 0;
    double longestBusy = 0; // UI-thread CPU time between two ticks: the gap without the waits of a loaded machine
    int busiestAfter = 0;   // states published before the longest busy stretch ended
    // The same from the first loaded state on: while the items are decrypted and published.
    double longestBusyDecrypting = 0;
    // Of the single events the UI thread handled meanwhile, the longest: what such a stretch is made of.
    std::vector<EventMeteredApplication::Event> longestEvents;
    std::vector<EventMeteredApplication::Event> longestStretchEvents; // what the longest stretch above held
    std::vector<EventMeteredApplication::Event> allEvents;
    auto *metered = dynamic_cast<EventMeteredApplication *>(QCoreApplication::instance());
    int publishes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The app's own memory: its peak over what the benchmark's copies of the vault hold, the
        // memory the floor's runs freed given back first.
        malloc_trim(0);
        const double benchRss = processStatusMb("VmRSS");
        const bool appPeakKnown = restartPeakRss();
        App app(vault, spaced);
        const ProviderSubscription counting = app.container->listen(serverVaultNotifierProvider,
                                                                    [&](const ServerVaultState &) { ++publishes; });
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        double tickCpu = 0;
        bool loadedAtTick = false;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
            const double now = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            if (now - tickCpu > longestBusy) {
                longestBusy = now - tickCpu;
                busiestAfter = publishes;
            }
            std::vector<EventMeteredApplication::Event> sinceTick = metered
                                                                        ? metered->takeRecent()
                                                                        : std::vector<EventMeteredApplication::Event>();
            if (loadedAtTick && now - tickCpu > longestBusyDecrypting) {
                longestBusyDecrypting = now - tickCpu;
                longestStretchEvents = std::move(sinceTick);
            }
            const bool wasLoaded = std::exchange(loadedAtTick, loadedState(app.notifier().state()) != nullptr);
            if (metered && loadedAtTick && !wasLoaded)
                metered->startMetering();
            tickCpu = now;
        });
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        const double serverStart = app.serverCpuMs();
        const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double uiStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        sinceTick.start();
        tickCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        ticker.start();
        // The page syncs once it is on screen, as at a sign-in: one sync, the page's own.
        app.root->show();
        while (!app.fullyDecrypted(items))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        ticker.stop();
        if (metered) {
            metered->stopMetering();
            if (longestEvents.empty() || metered->longest().front().cpuMs > longestEvents.front().cpuMs)
                longestEvents = metered->longest();
            allEvents = metered->all();
        }
        const double serverMs = app.serverCpuMs() - serverStart;
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart - serverMs;
        serverCpu += serverMs;
        uiCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - uiStart;
        wall += double(timer.nsecsElapsed()) / 1e6;
        rss = std::max(rss, peakRssMb());
        if (appPeakKnown)
            appRss = std::max(appRss, processStatusMb("VmHWM") - benchRss);
        copies = double(itemObjects(*app.vault, loadedState(app.notifier().state())->fullItems())) / items;

        // One key, then a second that narrows the first: each from the key press until the list
        // shows what the typed text finds. A search that runs on a worker costs the UI thread
        // the key and the list; the longest slice is the longest the UI thread was busy at once.
        for (const QChar c : QStringLiteral("7x")) {
            QElapsedTimer keyTimer;
            keyTimer.start();
            const double keyStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(app.page->searchField(), &press);
            searchSlice = std::max(searchSlice, cpuMs(CLOCK_THREAD_CPUTIME_ID) - keyStart);
            const QString typed = app.page->searchField()->text();
            const auto shown = [&] { return app.page->browsing().filter().searchQuery == typed; };
            do {
                const double sliceStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
                QCoreApplication::processEvents(shown() ? QEventLoop::AllEvents
                                                        : QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                searchSlice = std::max(searchSlice, cpuMs(CLOCK_THREAD_CPUTIME_ID) - sliceStart);
            } while (!shown());
            QCoreApplication::processEvents(); // the list's first batch of rows
            searchCpu = std::max(searchCpu, cpuMs(CLOCK_THREAD_CPUTIME_ID) - keyStart);
            searchWall = std::max(searchWall, double(keyTimer.nsecsElapsed()) / 1e6);
        }
    }
    const double n = double(state.iterations());
    state.counters["process_cpu_ms"] = processCpu / n; // without the fake server's
    state.counters["server_cpu_ms"] = serverCpu / n;
    state.counters["ui_cpu_ms"] = uiCpu / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["floor_cpu_ms"] = floorMs;
    state.counters["cpu_over_floor"] = processCpu / n / floorMs;
    // The floor with the keys set up again for every value, as it was measured before.
    state.counters["floor_set_up_per_value_cpu_ms"] = oldFloorMs;
    state.counters["cpu_over_floor_set_up_per_value"] = processCpu / n / oldFloorMs;
    state.counters["cipher_strings"] = double(vault.cipherStrings.size());
    state.counters["longest_ui_gap_ms"] = double(longestGap);
    state.counters["longest_ui_busy_ms"] = longestBusy;
    state.counters["longest_ui_busy_after_publishes"] = busiestAfter;
    state.counters["longest_ui_busy_decrypting_ms"] = longestBusyDecrypting;
    state.counters["longest_ui_event_decrypting_ms"] = longestEvents.empty() ? 0 : longestEvents.front().cpuMs;
    for (const EventMeteredApplication::Event &e : longestEvents)
        fprintf(stderr, "  event while decrypting: %6.2f ms, type %d, %s\n", e.cpuMs, int(e.type), e.receiver);
    // The longest stretch, and all the time while decrypting, by kind of event.
    const auto printKinds = [](const char *what, const std::vector<EventMeteredApplication::Event> &events) {
        for (const auto &[kind, k] : EventMeteredApplication::byKind(events))
            if (k.cpuMs >= 0.5)
                fprintf(stderr, "  %s: %5d x type %3d %-28s %7.2f ms, longest %5.2f ms\n", what, k.count, kind.first,
                        kind.second.constData(), k.cpuMs, k.longestMs);
    };
    double inEvents = 0;
    for (const EventMeteredApplication::Event &e : longestStretchEvents)
        inEvents += e.cpuMs;
    fprintf(stderr, "  the longest stretch while decrypting: %.2f ms, %.2f ms of it in %zu events\n",
            longestBusyDecrypting, inEvents, longestStretchEvents.size());
    printKinds("in the longest stretch", longestStretchEvents);
    printKinds("all while decrypting", allEvents);
    state.counters["publishes"] = double(publishes) / n;
    state.counters["search_key_cpu_ms"] = searchCpu;
    state.counters["search_key_wall_ms"] = searchWall;
    state.counters["search_key_longest_ui_slice_ms"] = searchSlice;
    state.counters["peak_rss_mb"] = rss;
    state.counters["app_peak_rss_mb"] = appRss; // zero where the peak could not be restarted
    state.counters["item_copies"] = copies;
    state.counters["accessibility_active"] = QAccessible::isActive() ? 1 : 0;
}
BENCHMARK(BM_SyncToDecrypted)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reading the answer alone, as the sync does on its worker pool, compact and spaced out.
void BM_ReadAnswer(benchmark::State &state)
{
    const Vault &vault = vaultOf(int(state.range(0)));
    const QByteArray &answer = state.range(1) != 0 ? vault.spacedAnswer : vault.answer;
    double processCpu = 0;
    for (auto _ : state) {
        const double start = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const ParsedSyncAnswer parsed = SyncAnswerReader::read(answer, true);
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - start;
        benchmark::DoNotOptimize(parsed.response.ciphers.size());
    }
    state.counters["process_cpu_ms"] = processCpu / double(state.iterations());
    state.counters["MB"] = double(answer.size()) / 1e6;
}
BENCHMARK(BM_ReadAnswer)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An offline start: the vault one sync left in the offline store, read again by a fresh
// server vault, notifier and page while the server cannot be reached, until every item is decrypted.
void BM_OfflineStartToDecrypted(benchmark::State &state)
{
    const int items = int(state.range(0));
    const Vault &vault = vaultOf(items);
    double processCpu = 0, uiCpu = 0, wall = 0, appRss = 0, longestBusy = 0;
    bool offline = true;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double benchRss = processStatusMb("VmRSS");
        App app(vault);
        app.root->show();
        while (!app.fullyDecrypted(items))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        app.server.onServer([](FakeVaultServer &s) { s.goDown(); });
        // A start of the app finds the store as the last run closed it, the sync's log moved into
        // the file: the store does that a few seconds after a merge, not in the start measured.
        QEventLoop settle;
        QTimer::singleShot(5000, &settle, &QEventLoop::quit);
        settle.exec();
        awaitTask(app.cache->countPendingWrites(app.cache->owner()));
        app.reopen();
        QCoreApplication::processEvents();
        malloc_trim(0);
        const bool appPeakKnown = restartPeakRss();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        double tickCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            longestBusy = std::max(longestBusy, now - tickCpu);
            tickCpu = now;
        });
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double uiStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        tickCpu = uiStart;
        ticker.start();
        app.root->show();
        while (!app.fullyDecrypted(items))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        ticker.stop();
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        uiCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - uiStart;
        wall += double(timer.nsecsElapsed()) / 1e6;
        if (appPeakKnown)
            appRss = std::max(appRss, processStatusMb("VmHWM") - benchRss);
        offline = offline && loadedState(app.notifier().state())->isOffline();
    }
    if (!offline)
        state.SkipWithError("the start reached the server");
    const double n = double(state.iterations());
    state.counters["process_cpu_ms"] = processCpu / n;
    state.counters["ui_cpu_ms"] = uiCpu / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["longest_ui_busy_ms"] = longestBusy;
    state.counters["app_peak_rss_mb"] = appRss; // zero where the peak could not be restarted
}
BENCHMARK(BM_OfflineStartToDecrypted)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // On a display with an accessibility bus and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, the window
    // path runs with Qt's accessibility bridge on.
    return runDisplayBenchmarks(argc, argv);
}
