// A switch between light and dark with the vault page shown (1,000 items, one open in the detail
// pane, both banners raised) and the settings page open in a second window, offscreen. Per
// switch: the UI thread's processor time from the choice until the fade has ended and every
// widget has re-rendered, the longest the thread was busy at once (a frozen or half-applied
// frame), and the time until the new colours were in force everywhere.

#include "app/features/settings/settings_test_env.h"

#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "core/widgets/localization_scope.h"
#include "features/server_vault/presentation/server_vault_layout.h"

#include "support/fake_vault_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "widget_benchmark_main.h"

#include <ctime>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Screens
{
    std::shared_ptr<FakeVaultStore> store = std::make_shared<FakeVaultStore>();
    ProviderContainer container{{vaultStoreProvider.overrideWithValue(store)}};
    QWidget vaultWindow;
    SettingsTestEnv settings{QStringLiteral("server")};

    Screens()
    {
        new LocalizationScope(&vaultWindow, QStringLiteral("en"));
        auto *layout = new QVBoxLayout(&vaultWindow);
        VaultPage *page = serverVaultPage(container, &vaultWindow);
        layout->addWidget(page);
        vaultWindow.resize(1200, 800);
        vaultWindow.show();
        QList<VaultItemShell> shells;
        for (int i = 0; i < 1000; ++i)
            shells.append(FakeVaultStore::shell(QString::number(i), QStringLiteral("Account %1").arg(i)));
        store->v.refusedWrites = {
            RefusedWrite{1, QStringLiteral("1"), QStringLiteral("Account 1"), RefusedWrite::Reason::OutOfDate, 409}};
        store->v.syncFailure = std::make_exception_ptr(CodedException(QStringLiteral("sync_answer_unrecognised")));
        store->load(shells);
        page->browsing().selectItem(QStringLiteral("1"));
        settings.open();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

void BM_ThemeSwitch(benchmark::State &state)
{
    ThemeTransition theme(qApp);
    theme.transitionTo(false);
    Screens screens;
    double cpu = 0, call = 0, longest = 0, untilApplied = 0;
    bool dark = false;
    int switches = 0;
    for (auto _ : state) {
        dark = !dark;
        const ColorScheme target = AppTheme::schemeFor(dark);
        QElapsedTimer wall;
        wall.start();
        double applied = -1;
        const auto slice = [&](const std::function<void()> &work) {
            const double start = threadCpuMs();
            work();
            const double spent = threadCpuMs() - start;
            longest = std::max(longest, spent);
            cpu += spent;
            if (applied < 0 && AppTheme::current() == target)
                applied = wall.nsecsElapsed() / 1e6;
        };
        const double before = cpu;
        slice([&] { theme.transitionTo(dark); });
        call += cpu - before;
        applied = -1; // the re-renders that follow belong to the switch
        while (theme.isSwitching())
            slice([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
        for (int i = 0; i < 5; ++i)
            slice([] { QCoreApplication::processEvents(); });
        untilApplied += applied;
        ++switches;
    }
    state.counters["switch_cpu_ms"] = cpu / switches;
    // What one application of a scheme (a restyle of every widget) costs on its own: the switch
    // used to pay it at each of five steps through the colours in between.
    const double start = threadCpuMs();
    AppTheme::applyScheme(qApp, AppTheme::schemeFor(dark));
    QCoreApplication::processEvents();
    state.counters["one_application_cpu_ms"] = threadCpuMs() - start;
    state.counters["longest_busy_ms"] = longest;
    state.counters["switch_call_cpu_ms"] = call / switches;
    state.counters["until_new_colours_ms"] = untilApplied / switches;
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
