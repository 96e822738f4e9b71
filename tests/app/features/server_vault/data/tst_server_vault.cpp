#include "core/coded_failures.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/network/http_exception.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store.h"
#include "support/fake_vault_server.h"
#include "support/held_keychain.h"
#include "support/held_worker_runner.h"
#include "support/in_memory_keychain.h"
#include "support/offline_services.h"
#include "support/server_vault_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include "support/await_task.h"
#include "support/sqlite_tool.h"
#include "test_main/olvarin_test.h"

namespace {

std::optional<QString> optText(const QJsonValue &v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QDateTime> optDate(const QJsonValue &v)
{
    return v.isString() ? std::optional<QDateTime>(QDateTime::fromString(v.toString(), Qt::ISODateWithMs))
                        : std::nullopt;
}

// The item the Python script encrypted, as this system's model.
VaultItem expectedItem(const QJsonObject &e)
{
    VaultItem item;
    item.id = e["id"].toString();
    item.type = cipherTypeFromWire(e["type"].toInt());
    item.name = e["name"].toString();
    item.folderId = optText(e["folderId"]);
    item.organizationId = optText(e["organizationId"]);
    for (const QJsonValue &c : e["collectionIds"].toArray())
        item.collectionIds << c.toString();
    item.favorite = e["favorite"].toBool();
    item.reprompt = e["reprompt"].toInt();
    item.notes = optText(e["notes"]);
    for (const QJsonValue &t : e["tags"].toArray())
        item.tags << t.toString();
    item.revisionDate = QDateTime::fromString(e["revisionDate"].toString(), Qt::ISODateWithMs);
    item.deletedDate = optDate(e["deletedDate"]);
    if (e["login"].isObject()) {
        const QJsonObject l = e["login"].toObject();
        LoginDetails d{
            optText(l["username"]), optText(l["password"]), optText(l["totp"]), {}, optDate(l["passwordExpiresAt"])};
        for (const QJsonValue &u : l["uris"].toArray())
            d.uris << u.toString();
        item.login = d;
    }
    if (e["card"].isObject()) {
        const QJsonObject c = e["card"].toObject();
        item.card = CardDetails{optText(c["cardholderName"]), optText(c["brand"]),   optText(c["number"]),
                                optText(c["expMonth"]),       optText(c["expYear"]), optText(c["code"])};
    }
    if (e["identity"].isObject()) {
        const QJsonObject i = e["identity"].toObject();
        auto t = [&](const char *k) { return optText(i[QLatin1String(k)]); };
        item.identity = IdentityDetails{
            t("title"),    t("firstName"), t("middleName"), t("lastName"),   t("address1"),       t("address2"),
            t("address3"), t("city"),      t("state"),      t("postalCode"), t("country"),        t("company"),
            t("email"),    t("phone"),     t("ssn"),        t("username"),   t("passportNumber"), t("licenseNumber")};
    }
    if (e["sshKey"].isObject()) {
        const QJsonObject s = e["sshKey"].toObject();
        item.sshKey = SshKeyDetails{optText(s["privateKey"]), optText(s["publicKey"]), optText(s["keyFingerprint"])};
    }
    for (const QJsonValue &fv : e["fields"].toArray()) {
        const QJsonObject f = fv.toObject();
        CustomField field{optText(f["name"]), optText(f["value"]), customFieldTypeFromWire(f["type"].toInt())};
        if (f["linkedId"].isDouble())
            field.linkedId = f["linkedId"].toInt();
        item.fields << field;
    }
    for (const QJsonValue &av : e["attachments"].toArray()) {
        const QJsonObject a = av.toObject();
        item.attachments << AttachmentItem{a["id"].toString(), a["fileName"].toString(), a["size"].toInteger(),
                                           a["sizeName"].toString(),
                                           QByteArray::fromBase64(a["keyBytes"].toString().toLatin1())};
    }
    return item;
}

QString failureOf(QCoro::Task<SyncResult> &&task)
{
    try {
        await(std::move(task));
    } catch (const CodedException &e) {
        return e.code();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

int httpStatusOf(QCoro::Task<SyncResult> &&task)
{
    try {
        await(std::move(task));
    } catch (const HttpException &e) {
        return e.status();
    }
    return 0;
}

} // namespace

class TestServerVault : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;
    std::optional<ServerConfig> m_config;

    void newServerVault()
    {
        m_vault = std::make_unique<ServerVault>([this] { return m_config; }, *m_env.storage, *m_env.crypto,
                                                *m_env.cache, *m_env.workers, *m_env.workers, *m_env.clock);
    }

    QCoro::Task<SyncResult> sync() { return m_vault->serverSync().sync(); }

    QMap<QString, VaultItem> decryptInBackground(const QList<VaultItemShell> &shells)
    {
        QStringList ids;
        for (const VaultItemShell &s : shells)
            ids << s.id;
        QMap<QString, VaultItem> items;
        await(m_vault->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &id, const std::shared_ptr<const VaultItem> &item) {
                QVERIFY(!items.contains(id));
                items.insert(id, *item);
            }));
        return items;
    }

    void enqueue(const QString &id, const QString &name)
    {
        await(m_env.cache->enqueueWrite(m_env.cache->owner(), id, QJsonObject{{"type", 1}, {"name", name}}));
    }

    // The server's next answer: the first item changed (revision date and favourite mark), the
    // second no longer listed. Gives the changed item.
    QJsonObject serveFirstChangedSecondDropped()
    {
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = answer["ciphers"].toArray();
        QJsonObject changed = ciphers.at(0).toObject();
        changed["revisionDate"] = "2025-01-01T00:00:00Z";
        changed["favorite"] = !changed["favorite"].toBool();
        ciphers[0] = changed;
        ciphers.removeAt(1);
        answer["ciphers"] = ciphers;
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson());
        return changed;
    }

    // Damages the cache file as a disk or a crash may: its header, the page of a table, or its
    // second half gone. The process that wrote it has ended.
    void damageCacheFile(const QString &damage)
    {
        const QString path = VaultCacheService::databasePath();
        const qint64 pageSize = sqlite("PRAGMA page_size").toLongLong();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("header")) {
            file.write(QByteArray(100, '\xA5'));
        } else if (damage == QLatin1String("half")) {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            const qint64 root = sqlite("SELECT rootpage FROM sqlite_master WHERE name = '" + damage + "'").toLongLong();
            QVERIFY(root > 1);
            file.seek((root - 1) * pageSize);
            file.write(QByteArray(4096, '\xA5'));
        }
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch())
                                            + QTest::currentTestFunction() + QTest::currentDataTag())));
        // Trailing slashes on the configured URL must not double the path's slash.
        m_config = ServerConfig(m_env.server->baseUrl() + "//", std::nullopt);
        newServerVault();
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // The Python-made vault decrypts field for field, on worker threads and on the UI thread.
    void vaultDecryptsFieldForField_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("workerPath");
        QTest::newRow("camelCase, worker") << "sync_camel.json" << true;
        QTest::newRow("camelCase, UI thread") << "sync_camel.json" << false;
        QTest::newRow("PascalCase, worker") << "sync_pascal.json" << true;
        QTest::newRow("PascalCase, UI thread") << "sync_pascal.json" << false;
    }
    void vaultDecryptsFieldForField()
    {
        QFETCH(QString, answer);
        QFETCH(bool, workerPath);
        m_env.server->setSyncAnswer(ServerVaultEnv::fixture(answer));
        const QJsonObject expected = ServerVaultEnv::fixtureObject("expected.json");

        const SyncResult result = await(sync());
        QVERIFY(!result.isOffline);
        QCOMPARE(m_env.server->count("GET", "/api/sync"), 1);
        QCOMPARE(m_env.server->matching("GET", "/api/sync").first().target,
                 QStringLiteral("/api/sync?excludeDomains=true"));

        QList<VaultFolder> folders;
        for (const QJsonValue &f : expected["folders"].toArray())
            folders << VaultFolder{f["id"].toString(), f["name"].toString()};
        QCOMPARE(result.folders, folders);
        const QJsonObject c = expected["collections"].toArray().first().toObject();
        QCOMPARE(result.collections,
                 (QList<VaultCollection>{{c["id"].toString(), c["name"].toString(), c["organizationId"].toString()}}));

        const QJsonArray items = expected["items"].toArray();
        QCOMPARE(result.shells.size(), items.size());
        QMap<QString, VaultItem> decrypted;
        if (workerPath) {
            decrypted = decryptInBackground(result.shells);
        } else {
            for (const VaultItemShell &s : result.shells)
                decrypted.insert(s.id, *await(m_vault->decryptor().decryptFull(s.id)));
        }
        QCOMPARE(decrypted.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            VaultItem want = expectedItem(items.at(i).toObject());
            const VaultItemShell &shell = result.shells.at(i);
            QCOMPARE(shell.id, want.id);
            QCOMPARE(shell, VaultItemShell::fromItem(want));
            const VaultItem got = decrypted.value(want.id);
            QVERIFY2(got == want, qPrintable(QStringLiteral("item %1 (%2) differs").arg(i).arg(want.name)));
        }
    }

    // Values that do not decrypt become placeholders or absent, never a failure of the sync.
    void undecryptableValuesGetPlaceholders_data()
    {
        QTest::addColumn<bool>("workerPath");
        QTest::newRow("worker") << true;
        QTest::newRow("UI thread") << false;
    }
    void undecryptableValuesGetPlaceholders()
    {
        QFETCH(bool, workerPath);
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = answer["ciphers"].toArray();
        auto brokenMac = [](QString cs) { return cs.left(cs.lastIndexOf('|') + 1) + QString(44, 'A'); };
        QJsonObject renamed = ciphers[0].toObject();
        renamed["name"] = brokenMac(renamed["name"].toString());
        renamed["type"] = 9;
        ciphers[0] = renamed;
        QJsonObject withAttachment = ciphers[10].toObject();
        QJsonArray attachments = withAttachment["attachments"].toArray();
        QJsonObject attachment = attachments[0].toObject();
        attachment["key"] = brokenMac(attachment["key"].toString());
        attachments[0] = attachment;
        withAttachment["attachments"] = attachments;
        ciphers[10] = withAttachment;
        answer["ciphers"] = ciphers;
        QJsonArray folders = answer["folders"].toArray();
        QJsonObject folder = folders[0].toObject();
        folder["name"] = brokenMac(folder["name"].toString());
        folders[0] = folder;
        answer["folders"] = folders;
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson());

        const SyncResult result = await(sync());
        QCOMPARE(result.folders.first().name, folder["id"].toString());
        QCOMPARE(result.shells.first().name, QStringLiteral("(unknown)"));
        QCOMPARE(result.shells.first().type, CipherType::Login);

        std::optional<VaultItem> first, tenth;
        if (workerPath) {
            const auto items = decryptInBackground(result.shells);
            first = items.value(renamed["id"].toString());
            tenth = items.value(withAttachment["id"].toString());
        } else {
            first = await(m_vault->decryptor().decryptFull(renamed["id"].toString()));
            tenth = await(m_vault->decryptor().decryptFull(withAttachment["id"].toString()));
        }
        QCOMPARE(first->name, QStringLiteral("(unknown)"));
        QVERIFY(first->login.has_value());
        QCOMPARE(tenth->attachments.size(), 1);
        QCOMPARE(tenth->attachments.first().keyBytes, std::nullopt);
        QCOMPARE(tenth->attachments.first().fileName, QStringLiteral("report-10.pdf"));
    }

    void noTokenSendsNothing()
    {
        enqueue("c1", "2.x");
        await(m_env.storage->deleteTokens());
        QCOMPARE(failureOf(sync()), QStringLiteral("not_authenticated"));
        QVERIFY(m_env.server->requests().isEmpty());
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
    }

    void unreachableServerUsesTheCache()
    {
        const SyncResult online = await(sync());
        m_env.server->goDown();
        QTest::qWait(100);
        enqueue("c1", "2.x");

        newServerVault(); // a fresh process: nothing decrypted in memory
        const SyncResult offline = await(sync());
        QVERIFY(offline.isOffline);
        // Why the server was out of reach goes with the copy, for the offline banner to tell.
        try {
            if (offline.offlineReason)
                std::rethrow_exception(offline.offlineReason);
            QFAIL("the offline copy says nothing of why");
        } catch (const HttpException &e) {
            QCOMPARE(e.kind(), HttpException::Kind::ConnectionError);
        }
        QCOMPARE(offline.shells, online.shells);
        QCOMPARE(offline.folders, online.folders);
        QCOMPARE(offline.collections, online.collections);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
        QVERIFY(await(m_vault->decryptor().decryptFull(online.shells.first().id)).has_value());
    }

    // Without an offline copy the user reads why the server was not reached, not that there is
    // no copy: they have just connected.
    void unreachableServerWithoutCache()
    {
        m_env.server->goDown();
        QTest::qWait(100);
        try {
            await(sync());
            QFAIL("a sync without server and cache succeeded");
        } catch (const HttpException &e) {
            QCOMPARE(e.kind(), HttpException::Kind::ConnectionError);
        }
    }

    // The receive limit counts silence: a server may assemble the answer for longer than it
    // before the first byte (up to the first-byte wait), but not stall in the middle of the body.
    // Without an offline copy, a time-out names itself and the time waited.
    void slowAnswers_data()
    {
        QTest::addColumn<int>("silentMs"); // before the first byte
        QTest::addColumn<int>("firstByteFloorMs");
        QTest::addColumn<bool>("stallsMidway");
        QTest::addColumn<QString>("failure"); // empty: the sync succeeds
        QTest::newRow("silent beyond the receive limit, then streaming") << 2500 << 60000 << false << QString();
        QTest::newRow("silent beyond the first-byte wait") << 60000 << 4000 << false << QStringLiteral("4");
        QTest::newRow("body stalls midway") << 0 << 60000 << true << QStringLiteral("1");
    }
    void slowAnswers()
    {
        QFETCH(int, silentMs);
        QFETCH(int, firstByteFloorMs);
        QFETCH(bool, stallsMidway);
        QFETCH(QString, failure);
        m_config = ServerConfig(m_env.server->baseUrl(), std::nullopt, 3, 1);
        newServerVault();
        m_vault->serverSync().setSyncFirstByteFloorMs(firstByteFloorMs);
        const QByteArray answer = ServerVaultEnv::fixture("sync_camel.json");
        m_env.server->addRoute("GET", "/api/sync", [=](const TestHttpRequest &) {
            TestHttpResponse slow = TestHttpResponse::json(200, answer);
            slow.delayMs = silentMs;
            slow.trickleMs = 20;
            slow.trickleBytes = int(answer.size() / 25);
            if (stallsMidway)
                slow.stallAfterBytes = answer.size() / 2;
            return slow;
        });
        if (failure.isEmpty()) {
            const SyncResult result = await(sync());
            QVERIFY(!result.isOffline);
            QCOMPARE(result.shells.size(), 120);
            return;
        }
        try {
            await(sync());
            QFAIL("the sync succeeded");
        } catch (const DetailedException &e) {
            QCOMPARE(e.code(), QStringLiteral("sync_timed_out"));
            QCOMPARE(e.detail(), failure); // seconds waited
        }
        QCOMPARE(m_env.server->count("GET", "/api/sync"), 1);
    }

    // A captive portal's page or redirect is no answer of the server's API: the offline copy
    // stands in and the user hears the answer was not recognised. The server's own refusals stay
    // failures.
    void foreignAnswersShowTheOfflineCopy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<bool>("offline");
        struct Answer
        {
            const char *name;
            int status;
            QByteArray contentType, body;
            bool foreign;
        };
        const QList<Answer> answers{
            {"HTML page", 200, "text/html; charset=utf-8", "<html><body>Accept the terms</body></html>", true},
            {"HTML page, no type", 200, {}, "<!DOCTYPE html><html></html>", true},
            {"redirect", 302, {}, {}, true},
            {"server error in JSON", 500, "application/json", R"({"message":"db down"})", false},
            {"not found in JSON", 404, "application/json", R"({"message":"no"})", false},
        };
        for (const Answer &a : answers) {
            for (const bool withCache : {false, true}) {
                QTest::addRow("%s, %s", a.name, withCache ? "offline copy" : "no offline copy")
                    << a.status << a.contentType << a.body << withCache << a.foreign;
            }
        }
    }
    void foreignAnswersShowTheOfflineCopy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, withCache);
        QFETCH(bool, offline);
        const SyncResult online = withCache ? await(sync()) : SyncResult{};
        m_env.server->addRoute(
            "GET", "/api/sync",
            [=](const TestHttpRequest &) {
                TestHttpResponse answer{status, body, contentType};
                if (status == 302)
                    answer.headers.append({QByteArray("Location"), QByteArray("http://portal.invalid/login")});
                return answer;
            },
            false);
        if (!offline) {
            QCOMPARE(httpStatusOf(sync()), status);
        } else if (!withCache) {
            QCOMPARE(failureOf(sync()), QStringLiteral("sync_answer_unrecognised"));
        } else {
            const SyncResult result = await(sync());
            QVERIFY(result.isOffline);
            QCOMPARE(result.shells, online.shells);
            QCOMPARE(result.notices, QStringList{QStringLiteral("sync_answer_unrecognised")});
            // The notice says why, the server having answered.
            QVERIFY(!result.offlineReason);
        }
    }

    // A cache file damaged on disk is wiped and made anew from the server; the queued writes,
    // kept apart from it, are all delivered, and no copy of the old vault stays behind.
    void damagedCacheHeals_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("header overwritten") << QStringLiteral("header");
        QTest::newRow("items' page overwritten") << QStringLiteral("rows");
        QTest::newRow("cut to half") << QStringLiteral("half");
    }
    void damagedCacheHeals()
    {
        QFETCH(QString, damage);
        const int delivered = 2;
        const SyncResult online = await(sync());
        enqueue("c1", "one");
        enqueue("c2", "two");
        // The process ends: its connections close and the file holds everything.
        m_vault.reset();
        m_env.cache.reset();
        damageCacheFile(damage);
        if (QTest::currentTestFailed())
            return;

        m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
        newServerVault();
        const SyncResult healed = await(sync());
        QVERIFY(!healed.isOffline);
        QCOMPARE(healed.shells, online.shells);
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/"), delivered);
        QVERIFY(!healed.notices.contains(QStringLiteral("sync_cache_writes_lost")));
        QVERIFY(!QFile::exists(VaultCacheService::damagedCopyPath()));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);

        // The new file works as before, offline too.
        QVERIFY(await(sync()).notices.isEmpty());
        m_env.server->goDown();
        QTest::qWait(100);
        newServerVault();
        QCOMPARE(await(sync()).shells, online.shells);
    }

    // The first start after such damage with the server out of reach has no offline copy left to
    // show: it says that the copy was damaged and will be rebuilt, not only that the server could
    // not be reached. The next sync with the server rebuilds it and delivers the queued change.
    void damagedCacheIsNamedWhenOffline_data() { damagedCacheHeals_data(); }
    void damagedCacheIsNamedWhenOffline()
    {
        QFETCH(QString, damage);
        const SyncResult online = await(sync());
        enqueue("c1", "one");
        m_vault.reset();
        m_env.cache.reset();
        damageCacheFile(damage);
        if (QTest::currentTestFailed())
            return;
        m_env.server->goDown();
        QTest::qWait(100);

        m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
        newServerVault();
        QCOMPARE(failureOf(sync()), QStringLiteral("sync_cache_damaged"));
        // Told once: the copy is empty now, not damaged.
        QVERIFY(failureOf(sync()) != QStringLiteral("sync_cache_damaged"));

        QVERIFY(m_env.server->restart());
        newServerVault();
        const SyncResult healed = await(sync());
        QVERIFY(!healed.isOffline);
        QCOMPARE(healed.shells, online.shells);
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/c1"), 1);
    }

    // A cache of the form before the outbox, its header damaged, first started offline: the
    // changes it kept queued cannot be read, and that start fails with no offline copy to show.
    // The next start that shows the vault says that changes may have been lost, once.
    void unreadableEarlierQueueIsToldAtTheFirstStartThatShows()
    {
        await(sync());
        m_vault.reset();
        m_env.cache.reset();
        sqlite("CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
               "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL, "
               "owner TEXT NOT NULL DEFAULT '');"
               "INSERT INTO write_queue (cipher_id, action, payload_json, created_at) "
               "VALUES ('c1', 'update', 'queued offline', 't');");
        QVERIFY(QFile::remove(VaultCacheService::outboxPath()));
        QFile file(VaultCacheService::databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\xA5'));
        file.close();

        m_env.server->goDown();
        QTest::qWait(100);
        m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
        newServerVault();
        QVERIFY_THROWS_EXCEPTION(std::exception, await(sync()));
        QVERIFY(m_env.server->restart());
        newServerVault();
        QCOMPARE(await(sync()).notices, QStringList{QStringLiteral("sync_cache_writes_lost")});
        QVERIFY(await(sync()).notices.isEmpty());
    }

    void unauthorisedFetchRefreshesOnce_data()
    {
        QTest::addColumn<bool>("issueRefreshToken");
        QTest::newRow("new refresh token") << true;
        QTest::newRow("refresh token kept") << false;
    }
    void unauthorisedFetchRefreshesOnce()
    {
        QFETCH(bool, issueRefreshToken);
        m_env.server->setValidAccessTokens({});
        m_env.server->setIssueRefreshToken(issueRefreshToken);

        const SyncResult result = await(sync());
        QCOMPARE(result.shells.size(), 120);
        const auto tokenRequests = m_env.server->matching("POST", "/identity/connect/token");
        QCOMPARE(tokenRequests.size(), 1);
        QStringList names, values;
        for (const QString &pair : QString::fromUtf8(tokenRequests.first().body).split('&')) {
            names << pair.section('=', 0, 0);
            values << QUrl::fromPercentEncoding(pair.section('=', 1).replace('+', ' ').toUtf8());
        }
        QCOMPARE(names, (QStringList{"grant_type", "refresh_token", "client_id", "scope"}));
        QCOMPARE(values, (QStringList{"refresh_token", "refresh-0", "mobile", "api offline_access"}));
        QVERIFY(tokenRequests.first().header("content-type").startsWith("application/x-www-form-urlencoded"));
        const auto fetches = m_env.server->matching("GET", "/api/sync");
        QCOMPARE(fetches.size(), 2);
        QCOMPARE(fetches.at(0).header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(fetches.at(1).header("authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(fetches.at(1).target, QStringLiteral("/api/sync?excludeDomains=true"));
        QCOMPARE(await(m_env.storage->getAccessToken()), QStringLiteral("access-1"));
        QCOMPARE(await(m_env.storage->getRefreshToken()),
                 issueRefreshToken ? QStringLiteral("refresh-1") : QStringLiteral("refresh-0"));
    }

    void secondUnauthorisedIsNotRefreshed()
    {
        m_env.server->failNext("GET", "/api/sync", 401, 2);
        QCOMPARE(httpStatusOf(sync()), 401);
        QCOMPARE(m_env.server->count("POST", "/identity/connect/token"), 1);
        QCOMPARE(m_env.server->count("GET", "/api/sync"), 2);
    }

    void failedRefreshPassesTheUnauthorised()
    {
        m_env.server->setValidAccessTokens({});
        m_env.server->setRefreshToken("something-else");
        QCOMPARE(httpStatusOf(sync()), 401);
        QCOMPARE(m_env.server->count("GET", "/api/sync"), 1);
        QCOMPARE(await(m_env.storage->getAccessToken()), QStringLiteral("access-0"));
        QCOMPARE(await(m_env.storage->getRefreshToken()), QStringLiteral("refresh-0"));
    }

    // The user signs out while the refresh is under way: the answer arrives after the tokens were
    // deleted and must not put new ones in their place.
    void refreshAnsweredAfterSignOutStoresNothing()
    {
        m_env.server->setValidAccessTokens({});
        m_env.server->addRoute(
            "POST", "/identity/connect/token",
            [this](const TestHttpRequest &) {
                await(m_env.storage->deleteTokens());
                return TestHttpResponse::json(
                    200, R"({"access_token":"access-1","refresh_token":"refresh-1","token_type":"Bearer"})");
            },
            false);

        QCOMPARE(httpStatusOf(sync()), 401);
        QCOMPARE(m_env.server->count("POST", "/identity/connect/token"), 1);
        QCOMPARE(m_env.server->count("GET", "/api/sync"), 1);
        QCOMPARE(await(m_env.storage->getAccessToken()), std::nullopt);
        QCOMPARE(await(m_env.storage->getRefreshToken()), std::nullopt);
    }

    // The user signs out while the keychain writes the tokens a refresh brought: the sign-out's
    // removal may land first, and the tokens written after it must not sign the user back in.
    void signOutDuringTheRefreshsWriteLeavesNoTokens()
    {
        auto preferences = std::make_shared<PreferencesStore>(m_home.filePath(QStringLiteral("held/prefs.ini")));
        pointOutsideServicesAtClosedPort(*preferences);
        auto keychain = std::make_shared<HeldKeychain>();
        SecureStorageService storage(preferences, keychain);
        await(storage.saveTokens(QStringLiteral("access-0"), QStringLiteral("refresh-0")));
        ServerVault vault([this] { return m_config; }, storage, *m_env.crypto, *m_env.cache, *m_env.workers,
                          *m_env.workers, *m_env.clock);
        m_env.server->setValidAccessTokens({});

        keychain->hold();
        QCoro::Task<SyncResult> syncing = vault.serverSync().sync();
        QTRY_COMPARE_WITH_TIMEOUT(keychain->waitingWrites(), 2, 600000);
        QCoro::Task<> signingOut = storage.deleteTokens();
        keychain->release();
        QCOMPARE(httpStatusOf(std::move(syncing)), 401);
        await(std::move(signingOut));

        QCOMPARE(m_env.server->count("POST", "/identity/connect/token"), 1);
        QCOMPARE(await(storage.getAccessToken()), std::nullopt);
        QCOMPARE(await(storage.getRefreshToken()), std::nullopt);
    }

    void queueStopsWhenTheServerGoes()
    {
        await(sync()); // fills the cache
        m_env.server->clearRequests();
        enqueue("c1", "one");
        enqueue("c2", "two");
        enqueue("c3", "three");
        m_env.server->goDownAfter("PUT", "/api/ciphers/", 1);

        const SyncResult result = await(sync());
        QVERIFY(result.isOffline);
        QCOMPARE(m_env.server->storedCiphers().keys(), QStringList{"c1"});
        QCOMPARE(m_env.server->storedCiphers().value("c1").value("name").toString(), QStringLiteral("one"));
        const QList<QueuedWrite> left = await(m_env.cache->loadWriteQueue(m_env.cache->owner()));
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).cipherId, QStringLiteral("c2"));
        QCOMPARE(left.at(1).cipherId, QStringLiteral("c3"));
    }

    // Which answers set a queued write aside for the user (and go on with the next) and which
    // keep it, and the ones after it, for the next sync.
    void queuedWriteAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("pending");
        QTest::newRow("400 sets aside") << 400 << QStringList{"c1"} << 0;
        QTest::newRow("404 sets aside") << 404 << QStringList{"c1"} << 0;
        QTest::newRow("503 keeps") << 503 << QStringList{"c1", "c2"} << 2;
        QTest::newRow("500 keeps") << 500 << QStringList{"c1", "c2"} << 2;
        QTest::newRow("429 keeps") << 429 << QStringList{"c1", "c2"} << 2;
        QTest::newRow("408 keeps") << 408 << QStringList{"c1", "c2"} << 2;
        QTest::newRow("401 twice keeps") << 401 << QStringList{"c1", "c2"} << 2;
    }
    void queuedWriteAnswers()
    {
        QFETCH(int, status);
        QFETCH(QStringList, left);
        QFETCH(int, pending);
        enqueue("c1", "one");
        enqueue("c2", "two");
        m_env.server->failNext("PUT", "/api/ciphers/c1", status, 2, R"({"message":"no"})");

        const SyncResult result = await(sync());
        QVERIFY(!result.isOffline); // the fetch goes on either way
        QStringList remaining;
        for (const QueuedWrite &w : await(m_env.cache->loadWriteQueue(m_env.cache->owner())))
            remaining << w.cipherId;
        QCOMPARE(remaining, left);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), pending);
        QCOMPARE(m_env.server->storedCiphers().contains("c2"), pending == 0);
    }

    void unknownActionIsRemovedUnsent()
    {
        enqueue("c1", "one");
        sqlite("UPDATE outbox SET action = 'move'", VaultCacheService::outboxPath());
        enqueue("c2", "two");
        await(sync());
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/c1"), 0);
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/c2"), 1);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
    }

    void profileKeyFallsBackToTheStoredOne()
    {
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonObject profile = answer["profile"].toObject();
        const QString key = profile["key"].toString();
        profile.remove("key");
        answer["profile"] = profile;
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson());

        QCOMPARE(failureOf(sync()), QStringLiteral("sync_no_profile_key"));
        await(m_env.storage->saveVaultProfileKey(key));
        QCOMPARE(await(sync()).shells.size(), 120);
    }

    void badAnswerIsNoOfflineCase()
    {
        await(sync());
        m_env.server->setSyncAnswer(R"({"profile":{},"ciphers":[{"name":7}]})");
        QVERIFY(failureOf(sync()).contains("name"));
        m_env.server->setSyncAnswer("");
        QVERIFY(failureOf(sync()) != QStringLiteral("(no failure)"));
    }

    // An unchanged vault is not decrypted again; a changed item is.
    void cachesFollowRevisionDates()
    {
        const SyncResult first = await(sync());
        QCOMPARE(m_env.workers->runs(), 2); // the answer's parse and the names
        decryptInBackground(first.shells);
        QCOMPARE(m_env.workers->runs(), 3); // one run for its chunks of 50, 50 and 20

        // Same revision dates, but the first item's name now holds the second one's cipher string:
        // a name decrypted again would show, a name from the cache does not.
        QJsonObject unchanged = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = unchanged["ciphers"].toArray();
        QJsonObject renamedInPlace = ciphers.at(0).toObject();
        renamedInPlace["name"] = ciphers.at(1).toObject()["name"];
        ciphers[0] = renamedInPlace;
        unchanged["ciphers"] = ciphers;
        m_env.server->setSyncAnswer(QJsonDocument(unchanged).toJson());
        const SyncResult second = await(sync());
        QCOMPARE(m_env.workers->runs(), 5); // the answer's parse and the shells, from the cache
        QCOMPARE(second.shells.first().name, first.shells.first().name);
        QVERIFY(first.shells.first().name != first.shells.at(1).name);
        const auto again = decryptInBackground(first.shells);
        QCOMPARE(again.size(), 120);
        QCOMPARE(m_env.workers->runs(), 5);

        const QJsonObject changed = serveFirstChangedSecondDropped();

        const SyncResult third = await(sync());
        QCOMPARE(m_env.workers->runs(), 7);
        QCOMPARE(third.shells.size(), 119);
        QCOMPARE(third.shells.first().favorite, changed["favorite"].toBool());
        QCOMPARE(third.shells.first().revisionDate, QDateTime::fromString("2025-01-01T00:00:00Z", Qt::ISODate));
        QCOMPARE(await(m_vault->decryptor().decryptFull(first.shells.at(1).id)), std::nullopt); // no longer listed
        QCOMPARE(await(m_vault->decryptor().decryptFull(changed["id"].toString()))->favorite,
                 changed["favorite"].toBool());

        QStringList ids{"not-listed", third.shells.at(0).id};
        int reported = 0;
        await(m_vault->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &id, const std::shared_ptr<const VaultItem> &) {
                QCOMPARE(id, third.shells.at(0).id);
                ++reported;
            }));
        QCOMPARE(reported, 1);
    }

    // The answer is stored before its names are decrypted; a failed write fails the sync, and the
    // server vault keeps the last good answer: nothing of the failed one is taken in.
    void failedCacheWriteFailsTheSyncAndKeepsTheLastAnswer()
    {
        const SyncResult first = await(sync());
        const QString dropped = first.shells.at(1).id;
        const QString renamed = first.shells.at(0).id;
        const VaultItem before = *await(m_vault->decryptor().decryptFull(renamed));

        const QJsonObject changed = serveFirstChangedSecondDropped();
        const std::optional<QString> cachedBefore = await(m_env.cache->loadRawSync(m_env.cache->owner()));
        sqlite("CREATE TRIGGER no_room BEFORE INSERT ON answer_rest BEGIN SELECT RAISE(ABORT, 'disk full'); END");

        // SQLite's own words go to the log; the failure carries the cache's code.
        QCOMPARE(failureOf(sync()), QStringLiteral("cache_storage"));
        QCOMPARE(await(m_env.cache->loadRawSync(m_env.cache->owner())), cachedBefore);
        QVERIFY(await(m_vault->decryptor().decryptFull(dropped)).has_value());
        QCOMPARE(await(m_vault->decryptor().decryptFull(renamed))->favorite, before.favorite);

        sqlite("DROP TRIGGER no_room");
        const SyncResult third = await(sync());
        QCOMPARE(third.shells.size(), 119);
        QCOMPARE(await(m_vault->decryptor().decryptFull(dropped)), std::nullopt);
        QCOMPARE(await(m_vault->decryptor().decryptFull(renamed))->favorite, changed["favorite"].toBool());
    }

    // The background decryption takes the names and first addresses the list already read, but only
    // from the record it is decrypting: an item renamed in a later answer, with or without a new
    // revision date, gets its new name and address, as the item opened on its own does.
    void backgroundItemsMatchTheItemsOpenedOneByOne_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("revisionDate"); // of the renamed item; empty: unchanged
        QTest::newRow("first answer") << false << QString();
        QTest::newRow("renamed, same revision") << true << QString();
        QTest::newRow("renamed, new revision") << true << QStringLiteral("2025-01-01T00:00:00Z");
    }
    void backgroundItemsMatchTheItemsOpenedOneByOne()
    {
        QFETCH(bool, renamed);
        QFETCH(QString, revisionDate);
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = answer["ciphers"].toArray();
        // The first and a later login take each other's name and addresses.
        qsizetype other = 1;
        while (other < ciphers.size()
               && (ciphers.at(other).toObject()["login"].toObject()["uris"].toArray().isEmpty()
                   || ciphers.at(other).toObject()["organizationId"].isString()
                   || ciphers.at(other).toObject()["key"].isString()))
            ++other;
        QVERIFY(other < ciphers.size());
        const QStringList ids{ciphers.at(0).toObject()["id"].toString(), ciphers.at(other).toObject()["id"].toString()};
        if (renamed) {
            await(sync());
            QJsonObject first = ciphers.at(0).toObject();
            QJsonObject login = first["login"].toObject();
            const QJsonObject source = ciphers.at(other).toObject();
            first["name"] = source["name"];
            login["uris"] = source["login"].toObject()["uris"];
            first["login"] = login;
            if (!revisionDate.isEmpty())
                first["revisionDate"] = revisionDate;
            ciphers[0] = first;
            answer["ciphers"] = ciphers;
            m_env.server->setSyncAnswer(QJsonDocument(answer).toJson());
        }
        const SyncResult synced = await(sync());
        const QMap<QString, VaultItem> background = decryptInBackground(synced.shells);
        QCOMPARE(background.size(), synced.shells.size());

        newServerVault();
        await(sync());
        for (const QString &id : background.keys()) {
            const std::optional<VaultItem> alone = await(m_vault->decryptor().decryptFull(id));
            QVERIFY(alone);
            QCOMPARE(background.value(id), *alone);
        }
        if (renamed)
            QCOMPARE(background.value(ids.at(0)).name, background.value(ids.at(1)).name);
    }

    // The next chunk's worker may start early, but the chunks report as the caches are when each
    // chunk comes up: an item that decryptFull stored meanwhile is reported from the cache, first.
    void backgroundChunksFollowTheCachesOfTheirTurn()
    {
        const SyncResult synced = await(sync());
        QStringList ids;
        for (qsizetype i = 0; i < 100; ++i)
            ids << synced.shells.at(i).id;
        QStringList order;
        await(m_vault->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &id, const std::shared_ptr<const VaultItem> &) {
                order << id;
                if (order.size() == VaultDecryptor::kDecryptChunkSize)
                    QVERIFY(await(m_vault->decryptor().decryptFull(ids.at(75))).has_value());
            }));
        QStringList expected = ids.mid(0, 50);
        expected << ids.at(75) << ids.mid(50, 25) << ids.mid(76);
        QCOMPARE(order, expected);
    }

    // A big vault's background decryption hands the workers many chunks at a time: each hand-over
    // and its answer cost the UI thread a turn, which a chunk of fifty items does not pay for.
    // Every item is still heard of once.
    void backgroundDecryptionHandsTheWorkersManyChunksAtATime()
    {
        // A thousand items: the fixture's, copied under ids of their own.
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        const QJsonArray fixture = answer["ciphers"].toArray();
        QJsonArray ciphers;
        for (int i = 0; i < 1000; ++i) {
            QJsonObject copy = fixture.at(i % fixture.size()).toObject();
            copy["id"] = QStringLiteral("copy-%1").arg(i);
            ciphers.append(copy);
        }
        answer["ciphers"] = ciphers;
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson());
        const SyncResult synced = await(sync());
        QStringList ids;
        for (const VaultItemShell &shell : synced.shells)
            ids << shell.id;
        QVERIFY(ids.size() >= 20 * VaultDecryptor::kDecryptChunkSize);

        QSet<QString> reported;
        const int runsBefore = m_env.workers->runs();
        await(m_vault->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &id, const std::shared_ptr<const VaultItem> &) {
                QVERIFY(!reported.contains(id));
                reported.insert(id);
            }));
        const int handOvers = m_env.workers->runs() - runsBefore;
        QCOMPARE(reported.size(), ids.size());
        QVERIFY2(handOvers <= 2, qPrintable(QStringLiteral("%1 hand-overs to the workers").arg(handOvers)));
    }

    // A lock or sign-out while a worker reads the answer or builds the shells: the sync fails, and
    // nothing of the answer is taken in, on a first sync as on a later one.
    void lockWhileTheWorkerRunsTakesNothingIn_data()
    {
        QTest::addColumn<bool>("earlierSync");
        QTest::addColumn<int>("lockedAtJob"); // 0: the answer's reading, 1: the shells
        QTest::newRow("first sync, reading") << false << 0;
        QTest::newRow("first sync, shells") << false << 1;
        QTest::newRow("later sync, reading") << true << 0;
        QTest::newRow("later sync, shells") << true << 1;
    }
    void lockWhileTheWorkerRunsTakesNothingIn()
    {
        QFETCH(bool, earlierSync);
        QFETCH(int, lockedAtJob);
        HeldWorkerRunner answerWorkers;
        m_vault = std::make_unique<ServerVault>([this] { return m_config; }, *m_env.storage, *m_env.crypto,
                                                *m_env.cache, *m_env.workers, answerWorkers, *m_env.clock);
        const auto runJobs = [&](int jobs, const std::function<void()> &beforeLast) {
            for (int job = 0; job < jobs; ++job) {
                QTRY_COMPARE_WITH_TIMEOUT(answerWorkers.heldCount(), 1, 60000);
                if (job == jobs - 1 && beforeLast)
                    beforeLast();
                answerWorkers.runHeld();
            }
        };
        QString kept;
        if (earlierSync) {
            auto first = sync();
            runJobs(2, nullptr);
            kept = await(std::move(first)).shells.at(0).id;
            QVERIFY(await(m_vault->decryptor().decryptFull(kept)).has_value());
            serveFirstChangedSecondDropped();
        }
        auto running = sync();
        runJobs(lockedAtJob + 1, [this] { m_vault->decryptor().clearDecrypted(); });
        QVERIFY(!QTest::currentTestFailed());
        // Locked while the answer was read, the sync does not go on to the names.
        QCOMPARE(failureOf(std::move(running)), QStringLiteral("Vault locked"));
        QCOMPARE(answerWorkers.started(), (earlierSync ? 2 : 0) + lockedAtJob + 1);
        const QJsonArray ciphers = ServerVaultEnv::fixtureObject("sync_camel.json")["ciphers"].toArray();
        for (const QJsonValue &c : ciphers)
            QCOMPARE(await(m_vault->decryptor().decryptFull(c["id"].toString())), std::nullopt);
    }

    // A lock or sign-out in the middle: the run stops at its next chunk, and nothing it decrypted
    // stays behind.
    void backgroundDecryptionStopsWhenTheSessionEnds()
    {
        const SyncResult synced = await(sync());
        QStringList ids;
        for (qsizetype i = 0; i < 100; ++i)
            ids << synced.shells.at(i).id;
        int reported = 0;
        await(m_vault->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &, const std::shared_ptr<const VaultItem> &) {
                if (++reported == VaultDecryptor::kDecryptChunkSize)
                    m_vault->decryptor().clearDecrypted();
            }));
        QCOMPARE(reported, VaultDecryptor::kDecryptChunkSize);
        for (const QString &id : std::as_const(ids))
            QCOMPARE(await(m_vault->decryptor().decryptFull(id)), std::nullopt);
    }

    // A session's server vault dropped (sign-out, account switch) while its background run waits
    // between chunks: the run ends without touching what is gone and reports nothing more.
    void backgroundDecryptionEndsWithItsServerVault()
    {
        const SyncResult synced = await(sync());
        QStringList ids;
        for (qsizetype i = 0; i < 100; ++i)
            ids << synced.shells.at(i).id;
        int reported = 0;
        QCoro::Task<void> running = m_vault->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &, const std::shared_ptr<const VaultItem> &) {
                // Queued before the run's own turn of the event loop: the server vault goes first.
                if (++reported == VaultDecryptor::kDecryptChunkSize)
                    QTimer::singleShot(0, this, [this] { m_vault.reset(); });
            });
        await(std::move(running));
        QCOMPARE(reported, VaultDecryptor::kDecryptChunkSize);
    }
};

OLVARIN_TEST_GUILESS(TestServerVault)
#include "tst_server_vault.moc"
