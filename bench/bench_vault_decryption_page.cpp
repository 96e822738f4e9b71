// The vault page over the real vault notifier with 10,000 items offscreen: the UI thread's
// longest stall while the background decryption reports its chunks into the state and the
// page, then per keystroke of a five-character search over the decrypted items.
//
// The server vault is a stand-in that hands over prebuilt items the way the real one does: a
// chunk of 50 after a wait that leaves the UI thread free (the worker's time), then a yield.

#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "support/await_task.h"
#include "support/sign_in_fixture.h"
#include "support/stub_server_vault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <benchmark/benchmark.h>

#include "widget_benchmark_main.h"

#include <ctime>

namespace {

constexpr int kItems = 10000;
constexpr auto kWorkerTime = std::chrono::milliseconds(3);

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class PrebuiltServerVault : public StubServerVault
{
public:
    SyncResult result;
    QHash<QString, VaultItem> items;

    PrebuiltServerVault()
    {
        for (int f = 0; f < 40; ++f)
            result.folders.append({QStringLiteral("f%1").arg(f), QStringLiteral("Folder %1").arg(f)});
        for (int i = 0; i < kItems; ++i) {
            VaultItem item;
            item.id = QStringLiteral("id-%1").arg(i);
            item.name = QStringLiteral("Account %1 %2").arg(i).arg(QChar(u'a' + i % 26));
            if (i % 3)
                item.folderId = QStringLiteral("f%1").arg(i % 40);
            item.revisionDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
            item.notes = QStringLiteral("Recovery codes are kept in the safe, drawer %1.").arg(i % 7);
            item.login = LoginDetails{.username = QStringLiteral("User.%1@Example.com").arg(i),
                                      .password = QStringLiteral("secret"),
                                      .uris = {QStringLiteral("https://Site%1.example.com/login").arg(i),
                                               QStringLiteral("https://example.com")}};
            items.insert(item.id, item);
            result.shells.append(VaultItemShell::fromItem(item));
        }
    }

    QCoro::Task<SyncResult> sync() override
    {
        SyncResult answer = result; // co_return of a member would move from it
        co_return answer;
    }
    QCoro::Task<void> backgroundDecryptBatch(
        QStringList ids, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) override
    {
        for (qsizetype offset = 0; offset < ids.size(); offset += VaultDecryptor::kDecryptChunkSize) {
            co_await QCoro::sleepFor(kWorkerTime);
            for (const QString &id : ids.mid(offset, VaultDecryptor::kDecryptChunkSize))
                onItem(id, std::make_shared<const VaultItem>(items.value(id)));
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    }
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override { co_return items.value(id); }
};

struct Page
{
    QTemporaryDir dataHome;
    SignInFixture signIn;
    std::shared_ptr<PrebuiltServerVault> vault = std::make_shared<PrebuiltServerVault>();
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    VaultPage *page = nullptr;

    Page()
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        std::shared_ptr<DbCryptoService> dbCrypto = awaitTask(buildDbCryptoService(*signIn.storage));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(signIn.storage),
            dbCryptoServiceProvider.overrideWithValue(dbCrypto),
            clockProvider.overrideWithValue(signIn.clock),
            authRepositoryProvider.overrideWithValue(signIn.repository),
            accountVaultProvider.overrideWithValue(signIn.session),
            remoteWipeGateProvider.overrideWithValue(signIn.wipeGate),
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(vault)),
        });
        // Unlocked, as after a sign-in: a locked vault resets the notifier.
        container->read(vaultCryptoServiceProvider).setMasterKey(SecureBytes(32));
        container->read(lockNotifierProvider.notifier).unlockAfterLogin();
        new LocalizationScope(&root, QStringLiteral("en"));
        page = serverVaultPage(*container, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(page);
        root.resize(1200, 800);
        root.show();
        QCoreApplication::processEvents();
    }
    ServerVaultNotifier &notifier() { return container->read(serverVaultNotifierProvider.notifier); }
    // The page syncs once after its first frame; the background decryption starts with the
    // loaded state.
    void waitUntilLoaded()
    {
        QElapsedTimer deadline;
        deadline.start();
        while (!loadedState(notifier().state()) && deadline.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    double progress()
    {
        const ServerVaultStateLoaded *state = loadedState(notifier().state());
        return state ? state->decryptProgress() : 0;
    }
};

// From the sync's result to the last decrypted item: the longest gap of a 16 ms timer, and the
// UI thread's own processor time per chunk reported (what the stall is on an idle machine).
// With argument 1 a search is typed first, so every chunk also searches the grown item set.
void BM_NotifierDecryption(benchmark::State &state)
{
    const bool searching = state.range(0) == 1;
    double longestGap = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Page p;
        state.ResumeTiming();
        p.waitUntilLoaded();
        // The loaded list's first frame belongs to the sync, not to the decryption.
        QCoreApplication::processEvents();
        if (searching)
            p.page->browsing().setSearchQuery(QStringLiteral("er.1"));
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        double cpuAtTick = threadCpuMs();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
        // The processor time between two turns of the event loop, measured around each turn.
        QElapsedTimer deadline;
        deadline.start();
        while (p.progress() < 1 && deadline.elapsed() < 60000) {
            cpuAtTick = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuAtTick);
        }
        ticker.stop();
        if (p.progress() < 1) {
            const auto *error = std::get_if<ServerVaultStateError>(&p.notifier().state());
            qWarning() << "not finished:" << p.progress() << (error ? error->message : QString());
            state.SkipWithError("the decryption did not finish");
            break;
        }
    }
    state.counters["longest_timer_gap_ms"] = longestGap;
    state.counters["longest_event_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_NotifierDecryption)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// After the decryption: each key of a five-character search, matched against names, usernames,
// URIs and notes of every decrypted item. The first key also builds what the search needs.
void BM_SearchDecryptedItems(benchmark::State &state)
{
    Page p;
    p.waitUntilLoaded();
    QElapsedTimer deadline;
    deadline.start();
    while (p.progress() < 1 && deadline.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const QString query = QStringLiteral("er.12");
    const auto typeKey = [&](QChar c) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(p.page->searchField(), &press);
        QCoreApplication::processEvents();
    };
    double firstKeyCpu = 0;
    double worstCpu = 0;
    bool first = true;
    for (auto _ : state) {
        for (const QChar c : query) {
            const double start = threadCpuMs();
            typeKey(c);
            const double spent = threadCpuMs() - start;
            if (first)
                firstKeyCpu = spent;
            else
                worstCpu = std::max(worstCpu, spent);
            first = false;
        }
        state.PauseTiming();
        p.page->searchField()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_key_cpu_ms"] = firstKeyCpu;
    state.counters["other_keys_max_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_SearchDecryptedItems)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
