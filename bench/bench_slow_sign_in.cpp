// A big vault signed in against a slow server, as a user meets it: the login page, "Sign in", the
// real sign-in, sync, repository and vault page, over real HTTP to a server in a process of its
// own (bench/slow_vault_server.py) that stays silent for a while before it sends the answer, as a
// server assembling a big vault does. Measured from "Sign in" until the vault state holds every
// item decrypted, or until the page shows an error; the server's CPU time is counted apart.
//
// Run one size at a time, on a machine as idle as it gets:
//   build/bench/bench_slow_sign_in --benchmark_filter='/100000/'
// Counters: outcome 1 = every item shown, 0 = an error shown; sync_requests = GET /api/sync the
// server received.

#include "core/crypto/crypto_primitives.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "support/signed_in_app.h"

#include "bench_cipher_strings.h"
#include "process_measures.h"
#include "widget_benchmark_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

const QString kEmail = QStringLiteral("bench@example.com");
const QString kPassword = QStringLiteral("bench master password");
constexpr int kIterations = 5000;

struct Vault
{
    QByteArray protectedKey; // the user key under the account's master key
    QByteArray answer;
};

Vault makeVault(int items)
{
    const QByteArray userKey = randomBytes(64);
    const SecureBytes master = pbkdf2Sha256(kPassword.toUtf8(), kEmail.toUtf8(), kIterations, 32);
    const QByteArray stretched = hkdfExpandSha256(master.toByteArray(), "enc", 32).toByteArray()
                                 + hkdfExpandSha256(master.toByteArray(), "mac", 32).toByteArray();
    const auto e = [&](const QString &plain) { return encryptWith(userKey, plain.toUtf8()); };
    QJsonArray folders;
    for (int f = 0; f < 40; ++f)
        folders.append(
            QJsonObject{{"id", QStringLiteral("folder-%1").arg(f)}, {"name", e(QStringLiteral("Folder %1").arg(f))}});
    QJsonArray ciphers;
    for (int i = 0; i < items; ++i) {
        QJsonObject c{{"id", QStringLiteral("item-%1").arg(i)},
                      {"type", 1},
                      {"name", e(QStringLiteral("Account %1 at service %2").arg(i).arg(i % 997))},
                      {"notes", e(QStringLiteral("Some notes for item %1, kept with it for years").arg(i))},
                      {"revisionDate", "2024-06-01T12:00:00.000Z"},
                      {"favorite", i % 9 == 0}};
        if (i % 3)
            c["folderId"] = QStringLiteral("folder-%1").arg(i % 40);
        c["login"] = QJsonObject{
            {"username", e(QStringLiteral("user%1@example.com").arg(i))},
            {"password", e(QStringLiteral("correct horse battery %1").arg(i))},
            {"totp", QJsonValue::Null},
            {"uris", QJsonArray{QJsonObject{{"uri", e(QStringLiteral("https://site%1.example/login").arg(i))},
                                            {"match", QJsonValue::Null}}}}};
        c["fields"] = QJsonArray{QJsonObject{
            {"name", e(QStringLiteral("PIN"))}, {"value", e(QString::number(1000 + i % 9000))}, {"type", 1}}};
        ciphers.append(c);
    }
    Vault v;
    v.protectedKey = encryptWith(stretched, userKey).toLatin1();
    const QJsonObject profile{
        {"key", QString::fromLatin1(v.protectedKey)}, {"email", kEmail}, {"organizations", QJsonArray()}};
    const QJsonObject answer{{"object", "sync"},
                             {"profile", profile},
                             {"folders", folders},
                             {"collections", QJsonArray()},
                             {"ciphers", ciphers}};
    v.answer = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return v;
}

// User and system time of another process so far.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void BM_SignInAgainstSlowServer(benchmark::State &state)
{
    const int items = int(state.range(0));
    const int delayMs = int(state.range(1));
    QTemporaryDir dir;
    const Vault vault = makeVault(items);
    {
        QFile answer(dir.filePath("answer.json"));
        answer.open(QIODevice::WriteOnly);
        answer.write(vault.answer);
    }
    double wall = 0, clientCpu = 0, serverCpu = 0, outcome = 0, requests = 0, rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString countFile = dir.filePath("syncs");
        QFile::remove(countFile);
        QProcess server;
        server.start(QStringLiteral("python3"),
                     {QStringLiteral(OLVARIN_BENCH_DIR "/slow_vault_server.py"), "--answer",
                      dir.filePath("answer.json"), "--delay-ms", QString::number(delayMs), "--count-file", countFile,
                      "--protected-key", QString::fromLatin1(vault.protectedKey), "--kdf-iterations",
                      QString::number(kIterations)});
        if (!server.waitForReadyRead(60000)) {
            state.SkipWithError("the server did not start");
            return;
        }
        const QString port = QString::fromLatin1(server.readLine().trimmed());
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(state.iterations()));
        {
            SignedInApp app(home);
            app.setServer(QStringLiteral("http://127.0.0.1:") + port);
            app.start();
            while (app.router->route() != Route::Login)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QTimer wake; // the loop below looks at the state at least this often
            wake.start(50);
            state.ResumeTiming();

            QElapsedTimer timer;
            timer.start();
            const double clientStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            const double serverStart = processCpuMs(server.processId());
            app.signIn(kEmail, kPassword);
            std::optional<bool> shown;
            while (!shown) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                const ServerVaultState now = app.container->read(serverVaultNotifierProvider);
                if (const auto *loaded = std::get_if<ServerVaultStateLoaded>(&now);
                    loaded && loaded->fullItems().size() == items)
                    shown = true;
                else if (const auto *error = std::get_if<ServerVaultStateError>(&now)) {
                    fprintf(stderr, "error shown: %s\n", qPrintable(error->message));
                    shown = false;
                }
            }
            wall += double(timer.nsecsElapsed()) / 1e6;
            clientCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - clientStart;
            serverCpu += processCpuMs(server.processId()) - serverStart;
            outcome += *shown ? 1 : 0;
            state.PauseTiming();
            rss = std::max(rss, peakRssMb());
        }
        QFile count(countFile);
        if (count.open(QIODevice::ReadOnly))
            requests += count.readAll().toDouble();
        server.kill();
        server.waitForFinished();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["wall_ms"] = wall / n;
    state.counters["client_cpu_ms"] = clientCpu / n;
    state.counters["server_cpu_ms"] = serverCpu / n;
    state.counters["outcome"] = outcome / n;
    state.counters["sync_requests"] = requests / n;
    state.counters["answer_mb"] = double(vault.answer.size()) / 1e6;
    state.counters["peak_rss_mb"] = rss;
}
// Items, and how long the server stays silent before it answers: shorter and longer than the
// ten-second receive limit of the server settings.
BENCHMARK(BM_SignInAgainstSlowServer)
    ->Args({10000, 5000})
    ->Args({10000, 20000})
    ->Args({100000, 5000})
    ->Args({100000, 20000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
