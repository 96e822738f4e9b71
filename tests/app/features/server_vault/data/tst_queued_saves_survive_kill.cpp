// Offline saves queued by a process that is then killed with SIGKILL: every save reported done
// is waiting in the outbox, as last saved, once and once only, and the offline copy shows it.
// The test runs itself as the child ("--queue-saves <data dir>"), which syncs, loses its server
// and saves in a loop, saying on its standard output when each save starts and returns.

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "support/server_vault_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

const QString kFirstItem = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712");
const QString kSecondItem = QStringLiteral("cd665c15-a954-4ca7-b6b2-0dba2be7a5b7");
// Both processes read the store with one key, as two runs of the app do.
const QString kStoreKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
const char kChildSwitch[] = "--queue-saves";

// The child's saves: the first item now and then twice in a row, the second in between.
QString itemOfStep(int step)
{
    return step % 3 == 2 ? kSecondItem : kFirstItem;
}

QString nameOfStep(int step)
{
    return QStringLiteral("saved offline, step %1").arg(step);
}

int stepOfName(const QString &name)
{
    return name.section(QLatin1Char(' '), -1).toInt();
}

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

int queueSavesUntilKilled(const QString &dataDir)
{
    ServerVaultEnv env;
    if (!env.start(dataDir, kStoreKey))
        return 2;
    const QString address = env.server->baseUrl();
    std::unique_ptr<ServerVault> vault = env.newServerVault();
    if (await(vault->serverSync().sync()).isOffline)
        return 3;
    QHash<QString, VaultItem> items;
    for (const QString &id : {kFirstItem, kSecondItem}) {
        const std::optional<VaultItem> item = await(vault->decryptor().decryptFull(id));
        if (!item)
            return 4;
        items.insert(id, *item);
    }
    // The server is gone: every save from here on is queued.
    env.server.reset();
    say("address " + address.toUtf8());
    for (int step = 1;; ++step) {
        VaultItem &item = items[itemOfStep(step)];
        item.name = nameOfStep(step);
        say("saving " + QByteArray::number(step));
        await(vault->writer().saveItem(item));
        say("saved " + QByteArray::number(step));
    }
}

} // namespace

class TestQueuedSavesSurviveKill : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void everySaveReportedDoneIsPendingAfterAKill_data()
    {
        QTest::addColumn<QByteArray>("killOn");
        QTest::newRow("right after the first save returns") << QByteArray("saved 1");
        QTest::newRow("while an item's second update is saved") << QByteArray("saving 3");
        QTest::newRow("right after an item's second update returns") << QByteArray("saved 3");
        QTest::newRow("in a loop of updates") << QByteArray("saved 40");
    }
    void everySaveReportedDoneIsPendingAfterAKill()
    {
        QFETCH(QByteArray, killOn);
        const QString dataDir = m_home.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dataDir));

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildSwitch), dataDir});
        QVERIFY(child.waitForStarted(-1));
        QString address;
        int lastDone = 0;
        int lastStarted = 0;
        const auto take = [&](const QByteArray &line) {
            if (line.startsWith("address "))
                address = QString::fromUtf8(line.mid(8));
            else if (line.startsWith("saving "))
                lastStarted = line.mid(7).toInt();
            else if (line.startsWith("saved "))
                lastDone = line.mid(6).toInt();
        };
        // Killed the moment the line is read: the child may be anywhere in what follows it.
        for (bool killed = false; !killed;) {
            QVERIFY2(child.canReadLine() || child.waitForReadyRead(-1), "the child ended before it was killed");
            while (!killed && child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                take(line);
                if (line == killOn) {
                    child.kill();
                    killed = true;
                }
            }
        }
        QVERIFY(child.waitForFinished(-1));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        while (child.canReadLine())
            take(child.readLine().trimmed());
        QVERIFY(!address.isEmpty() && lastDone > 0);

        // What the next start finds: one pending change per item saved, each the last save of
        // that item reported done, or the one under way when the kill came.
        ServerVaultEnv env;
        QVERIFY(env.start(dataDir, kStoreKey));
        const QJsonObject listed = ServerVaultEnv::fixtureObject("sync_camel.json");
        await(env.storage->saveVaultProfileKey(listed["profile"].toObject()["key"].toString()));
        std::unique_ptr<ServerVault> vault = env.newServerVault(address);
        QVERIFY(await(vault->serverSync().sync()).isOffline);
        const QList<QueuedWrite> queue = await(env.cache->loadWriteQueue(env.cache->owner()));
        QHash<QString, int> pendingStep;
        for (const QueuedWrite &write : queue) {
            QCOMPARE(write.action, QStringLiteral("update"));
            QVERIFY2(!pendingStep.contains(write.cipherId), "an item is queued twice");
            const std::optional<QString> name = await(env.crypto->decryptString(write.payload["name"].toString()));
            QVERIFY(name);
            pendingStep.insert(write.cipherId, stepOfName(*name));
        }
        for (const QString &id : {kFirstItem, kSecondItem}) {
            int lastDoneOfItem = 0;
            for (int step = 1; step <= lastDone; ++step)
                if (itemOfStep(step) == id)
                    lastDoneOfItem = step;
            const bool underWay = lastStarted > lastDone && itemOfStep(lastStarted) == id;
            if (lastDoneOfItem == 0 && !(underWay && pendingStep.contains(id))) {
                QVERIFY2(!pendingStep.contains(id), "a change nobody saved is pending");
                continue;
            }
            const int pending = pendingStep.value(id);
            QVERIFY2(
                pending == lastDoneOfItem || (underWay && pending == lastStarted),
                qPrintable(
                    QStringLiteral("%1: step %2 pending, %3 reported done").arg(id).arg(pending).arg(lastDoneOfItem)));
            const std::optional<VaultItem> shown = await(vault->decryptor().decryptFull(id));
            QVERIFY(shown);
            QCOMPARE(shown->name, nameOfStep(pending));
        }
        env.stop();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kChildSwitch) == 0)
        return queueSavesUntilKilled(QString::fromLocal8Bit(argv[2]));
    TestQueuedSavesSurviveKill test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_queued_saves_survive_kill.moc"
