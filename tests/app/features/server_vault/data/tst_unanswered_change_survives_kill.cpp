// A change whose request is out when the process is killed with SIGKILL: the next start finds
// it in the outbox, marked sent, and its first sync settles it by the server's own state (gone
// when carried out, sent once more when not), after which the item's or folder's next change
// goes through. The test runs itself as the child ("--change-until-killed <data dir> <kind>
// <carried out>"), which syncs, makes the change against a server that takes the request and
// never answers, and says on its standard output the server's state and that the request is out.
// The child also stops where a scenario says ("--until-killed <data dir> <scenario>"): between
// one change's answer and the request of the edit queued behind it, or with an edit of a trashed
// item queued offline, or with a create out; what it learned must be on disk for the next start.

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "support/await_task.h"
#include "support/served_vault.h"
#include "support/server_vault_env.h"

#include "core/crypto/vault_crypto_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <cstdio>

namespace {

// Both processes read the store with one key, as two runs of the app do.
const QString kStoreKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
const char kChildSwitch[] = "--change-until-killed";
const char kScenarioSwitch[] = "--until-killed";

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Says where the server is and what it holds, then that the child may be killed, and waits for it.
int holdUntilKilled(const ServerVaultEnv &env, const ServedVault &served)
{
    say("port " + QByteArray::number(env.server->port()));
    say("answer " + QJsonDocument(served.answer).toJson(QJsonDocument::Compact).toBase64());
    say("out");
    return QCoreApplication::exec();
}

// Creates as standard servers do: the item under a new id, answered with it.
void addCreateRoute(FakeVaultServer &server, ServedVault &served)
{
    server.addRoute("POST", "/api/ciphers", [&served](const TestHttpRequest &request) {
        return served.serve(QStringLiteral("create"), [&] {
            QJsonObject cipher = request.json().object();
            cipher.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            cipher.insert("revisionDate", "2025-05-01T00:00:00.000Z");
            QJsonArray ciphers = served.answer.value("ciphers").toArray();
            ciphers.append(cipher);
            served.answer.insert("ciphers", ciphers);
            cipher.insert("object", "cipherDetails");
            return TestHttpResponse::json(QJsonDocument(cipher));
        });
    });
}

// An edit of the login's name as its writer builds it, naming the revision it last saw.
QByteArray editRecord(const ServerVaultEnv &env, const QJsonObject &item, const QString &name, const QString &revision)
{
    QJsonObject record = item;
    for (const char *key : {"id", "object", "revisionDate", "deletedDate", "creationDate"})
        record.remove(key);
    record.insert("name", awaitTask(env.crypto->encryptString(name)));
    record.insert("lastKnownRevisionDate", revision);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

int untilKilled(const QString &dataDir, const QString &scenario)
{
    ServerVaultEnv env;
    if (!env.start(dataDir, kStoreKey))
        return 2;
    ServedVault served;
    served.addRoutes(*env.server);
    addCreateRoute(*env.server, served);
    const bool restoring = scenario == QLatin1String("edit behind restore");
    if (restoring)
        served.editItem(kServedLogin, [](QJsonObject &c) { c.insert("deletedDate", "2025-03-01T00:00:00.000Z"); });
    std::unique_ptr<ServerVault> vault = env.newServerVault();
    if (awaitTask(vault->serverSync().sync()).isOffline)
        return 3;
    const QString seen = served.item(kServedLogin).value("revisionDate").toString();

    if (scenario == QLatin1String("create")) {
        // Taken and never answered: the create is out, marked sent.
        served.losing.insert(QStringLiteral("create"), false);
        served.holds.insert(QStringLiteral("create"), std::make_shared<TestHttpHold>());
        QCoro::Task<VaultItem> pending = vault->writer().createItem(VaultItem{.name = QStringLiteral("made once")});
        while (served.received.value("create") == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return holdUntilKilled(env, served);
    }
    if (scenario == QLatin1String("edit made offline after a trash")) {
        awaitTask(vault->writer().softDeleteItem(kServedLogin));
        env.server->goDown();
        QTest::qWait(150);
        std::optional<VaultItem> item = awaitTask(vault->decryptor().decryptFull(kServedLogin));
        if (!item)
            return 4;
        item->name = QStringLiteral("second edit");
        awaitTask(vault->writer().saveItem(*item));
        return holdUntilKilled(env, served);
    }

    // The first change is out when the second edit is made: it queues behind it. Its writer has
    // not had its turn yet when the first change's answer has been taken in.
    const QString first = scenario == QLatin1String("edit behind edit") ? QStringLiteral("update")
                          : restoring                                   ? QStringLiteral("restore")
                                                                        : QStringLiteral("trash");
    auto hold = std::make_shared<TestHttpHold>();
    served.holds.insert(first, hold);
    std::optional<VaultItem> item = awaitTask(vault->decryptor().decryptFull(kServedLogin));
    if (!item)
        return 4;
    item->name = QStringLiteral("first edit");
    QCoro::Task<void> firstChange = first == QLatin1String("update") ? vault->writer().saveItem(*item)
                                                                     : servedChange(vault->writer(), first);
    while (served.received.value(first) == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    awaitTask(env.cache->enqueueWrite(env.cache->owner(), kServedLogin,
                                      editRecord(env, served.item(kServedLogin), QStringLiteral("second edit"), seen)));
    hold->release();
    awaitTask(std::move(firstChange));
    return holdUntilKilled(env, served);
}

struct Killed
{
    quint16 port = 0;
    QByteArray answer;
};

// Runs the child with `arguments` and kills it with SIGKILL once it says it may be.
std::optional<Killed> killedChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted(-1))
        return std::nullopt;
    Killed killed;
    for (bool done = false; !done;) {
        if (!child.canReadLine() && !child.waitForReadyRead(-1))
            return std::nullopt;
        while (!done && child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("port "))
                killed.port = line.mid(5).toUShort();
            if (line.startsWith("answer "))
                killed.answer = QByteArray::fromBase64(line.mid(7));
            if (line == "out") {
                child.kill();
                done = true;
            }
        }
    }
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::CrashExit)
        return std::nullopt;
    return killed;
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

    // The child is killed once the item's first change has been answered and taken in, with an
    // edit queued behind it whose request has not gone; or with an edit of the item, moved to
    // the trash, queued offline. The next start sends the edit on the item's revision on the
    // server: the revision the first change's answer gave, or, where its answer gave none, the
    // one the server says. Nothing is refused as out of date.
    void anEditQueuedBehindAnotherGoesOnTheRevisionAfterAKill_data()
    {
        QTest::addColumn<QString>("scenario");
        for (const char *scenario :
             {"edit behind edit", "edit behind restore", "edit behind trash", "edit made offline after a trash"})
            QTest::newRow(scenario) << QString::fromLatin1(scenario);
    }
    void anEditQueuedBehindAnotherGoesOnTheRevisionAfterAKill()
    {
        QFETCH(QString, scenario);
        const QString dataDir = m_home.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dataDir));
        const std::optional<Killed> killed = killedChild({QString::fromLatin1(kScenarioSwitch), dataDir, scenario});
        QVERIFY2(killed, "the child ended before it was killed");

        ServerVaultEnv env;
        QVERIFY(env.start(dataDir, kStoreKey));
        env.server = std::make_unique<FakeVaultServer>();
        QVERIFY(env.server->start(killed->port));
        ServedVault served;
        served.answer = QJsonDocument::fromJson(killed->answer).object();
        QVERIFY(!served.answer.isEmpty());
        served.addRoutes(*env.server);
        std::unique_ptr<ServerVault> vault = env.newServerVault();

        QVERIFY(!awaitTask(vault->serverSync().sync()).isOffline);
        QCOMPARE(served.received.value("update"), 1);
        QVERIFY(awaitTask(vault->serverSync().refusedWrites()).isEmpty());
        QVERIFY(awaitTask(env.cache->loadWriteQueue(env.cache->owner())).isEmpty());
        const std::optional<QString> name = awaitTask(
            env.crypto->decryptString(served.item(kServedLogin).value("name").toString()));
        QCOMPARE(name, std::optional<QString>(QStringLiteral("second edit")));
        vault.reset();
        env.stop();
    }

    // A create out when the child is killed, not made by the server: the next start's sync sends
    // it again, and the server makes it but the answer is lost once more. The sync after that
    // finds it made; it is never sent a third time, and the server holds it once.
    void aCreateSentAgainWhoseAnswerIsLostIsMadeOnce()
    {
        const QString dataDir = m_home.filePath(QStringLiteral("create"));
        QVERIFY(QDir().mkpath(dataDir));
        const std::optional<Killed> killed = killedChild(
            {QString::fromLatin1(kScenarioSwitch), dataDir, QStringLiteral("create")});
        QVERIFY2(killed, "the child ended before it was killed");

        ServerVaultEnv env;
        QVERIFY(env.start(dataDir, kStoreKey));
        env.server = std::make_unique<FakeVaultServer>();
        QVERIFY(env.server->start(killed->port));
        ServedVault served;
        served.answer = QJsonDocument::fromJson(killed->answer).object();
        QVERIFY(!served.answer.isEmpty());
        served.addRoutes(*env.server);
        addCreateRoute(*env.server, served);
        const qsizetype items = served.answer.value("ciphers").toArray().size();
        std::unique_ptr<ServerVault> vault = env.newServerVault();
        const auto outbox = [&env] { return awaitTask(env.cache->loadWriteQueue(env.cache->owner())); };

        served.losing.insert(QStringLiteral("create"), true);
        QVERIFY(!awaitTask(vault->serverSync().sync()).isOffline);
        QCOMPARE(served.received.value("create"), 1);
        QCOMPARE(served.answer.value("ciphers").toArray().size(), items + 1);
        // Waiting, marked sent, for the next sync to tell.
        QCOMPARE(outbox().size(), 1);
        QVERIFY(!outbox().first().sentJson.isEmpty());

        QVERIFY(!awaitTask(vault->serverSync().sync()).isOffline);
        QVERIFY(!awaitTask(vault->serverSync().sync()).isOffline);
        QCOMPARE(served.received.value("create"), 1);
        QCOMPARE(served.answer.value("ciphers").toArray().size(), items + 1);
        QVERIFY2(outbox().isEmpty(), qPrintable(outbox().value(0).action));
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
    if (argc == 4 && qstrcmp(argv[1], kScenarioSwitch) == 0)
        return untilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]));
    TestUnansweredChangeSurvivesKill test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unanswered_change_survives_kill.moc"
