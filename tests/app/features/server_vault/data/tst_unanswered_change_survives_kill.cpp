// A change whose request is out when the process is killed with SIGKILL: the next start finds
// it in the outbox, marked sent, and its first sync settles it by the server's own state (gone
// when carried out, sent once more when not), after which the item's or folder's next change
// goes through. The test runs itself as the child ("--change-until-killed <data dir> <kind>
// <carried out>"), which syncs, makes the change against a server that takes the request and
// never answers, and says on its standard output the server's state and that the request is out.

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "support/await_task.h"
#include "support/served_vault.h"
#include "support/server_vault_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// Both processes read the store with one key, as two runs of the app do.
const QString kStoreKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
const char kChildSwitch[] = "--change-until-killed";

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

int changeUntilKilled(const QString &dataDir, const QString &kind, bool carriedOut)
{
    ServerVaultEnv env;
    if (!env.start(dataDir, kStoreKey))
        return 2;
    ServedVault served;
    served.addRoutes(*env.server);
    if (kind == QLatin1String("restore"))
        served.editItem(kServedLogin, [](QJsonObject &c) { c.insert("deletedDate", "2025-03-01T00:00:00.000Z"); });
    std::unique_ptr<ServerVault> vault = env.newServerVault();
    if (awaitTask(vault->serverSync().sync()).isOffline)
        return 3;
    // The request is taken, carried out or not, and its answer held for good.
    served.losing.insert(kind, carriedOut);
    served.holds.insert(kind, std::make_shared<TestHttpHold>());
    QCoro::Task<void> pending = servedChange(vault->writer(), kind);
    while (served.received.value(kind) == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    say("port " + QByteArray::number(env.server->port()));
    say("answer " + QJsonDocument(served.answer).toJson(QJsonDocument::Compact).toBase64());
    say("out");
    return QCoreApplication::exec();
}

} // namespace

class TestUnansweredChangeSurvivesKill : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void aKilledChangeIsSettledAtTheNextStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("carriedOut");
        for (const char *kind : {"trash", "restore", "remove", "bulk-trash", "folder-rename", "folder-delete"}) {
            QTest::addRow("%s, carried out", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s, not carried out", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void aKilledChangeIsSettledAtTheNextStart()
    {
        QFETCH(QString, kind);
        QFETCH(bool, carriedOut);
        const QString dataDir = m_home.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dataDir));

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildSwitch), dataDir, kind, carriedOut ? "1" : "0"});
        QVERIFY(child.waitForStarted(-1));
        QByteArray answer;
        quint16 port = 0;
        for (bool killed = false; !killed;) {
            QVERIFY2(child.canReadLine() || child.waitForReadyRead(-1), "the child ended before it was killed");
            while (!killed && child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("port "))
                    port = line.mid(5).toUShort();
                if (line.startsWith("answer "))
                    answer = QByteArray::fromBase64(line.mid(7));
                if (line == "out") {
                    child.kill();
                    killed = true;
                }
            }
        }
        QVERIFY(child.waitForFinished(-1));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The next start, against the same server, in the state the child left it.
        ServerVaultEnv env;
        QVERIFY(env.start(dataDir, kStoreKey));
        env.server = std::make_unique<FakeVaultServer>();
        QVERIFY(env.server->start(port));
        ServedVault served;
        served.answer = QJsonDocument::fromJson(answer).object();
        QVERIFY(!served.answer.isEmpty());
        served.addRoutes(*env.server);
        std::unique_ptr<ServerVault> vault = env.newServerVault();
        const auto outbox = [&env] { return awaitTask(env.cache->loadWriteQueue(env.cache->owner())); };

        // Sent once more only where the server shows it not carried out: the kill left it marked sent.
        QVERIFY(!awaitTask(vault->serverSync().sync()).isOffline);
        QCOMPARE(served.received.value(kind), carriedOut ? 0 : 1);
        QVERIFY2(outbox().isEmpty(), qPrintable(outbox().value(0).action));

        if (kind == QLatin1String("folder-rename")) {
            awaitTask(vault->writer().renameFolder(kServedFolder, QStringLiteral("Renamed again")));
            QCOMPARE(served.received.value(kind), carriedOut ? 1 : 2);
        } else if (kind != QLatin1String("remove") && kind != QLatin1String("folder-delete")) {
            std::optional<VaultItem> item = awaitTask(vault->decryptor().decryptFull(kServedLogin));
            QVERIFY(item);
            item->name = QStringLiteral("saved after the kill");
            awaitTask(vault->writer().saveItem(*item));
            QCOMPARE(served.received.value("update"), 1);
            QVERIFY(awaitTask(vault->serverSync().refusedWrites()).isEmpty());
        }
        QVERIFY(outbox().isEmpty());
        vault.reset();
        env.stop();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], kChildSwitch) == 0)
        return changeUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]),
                                 qstrcmp(argv[4], "1") == 0);
    TestUnansweredChangeSurvivesKill test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unanswered_change_survives_kill.moc"
