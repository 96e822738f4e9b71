/*
 * Plays the server side of vault changes for tests: it keeps one sync answer as its whole state,
 * edits it per request and serves it again at the next sync. addRoutes() registers the handlers,
 * and those for changes run through serve(), which counts the request and may lose or hold the
 * reply. Tests steer this by route name through `losing` and `holds` and look at `received`
 * afterwards. The handlers keep a pointer to the ServedVault, so it must stay in place as long as
 * the server answers.
 */
#pragma once

#include "features/server_vault/data/vault_item_writer.h"
#include "support/fake_vault_server.h"
#include "support/server_vault_env.h"
#include "support/test_http_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Two of the fixture's items, and a folder that holds neither.
inline const QString kServedLogin = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712");
inline const QString kServedNote = QStringLiteral("cd665c15-a954-4ca7-b6b2-0dba2be7a5b7");
inline const QString kServedFolder = QStringLiteral("9c1bce97-8ecd-481f-a801-26014e8fec64");

// The server's vault as standard servers keep it, one answer of /api/sync edited as each change
// is carried out: a move to the trash or a restore moves the item's revision on (the trash
// answers with nothing, the restore with the item), an update naming another revision than the
// item's is refused as out of date. A route whose answer is to be lost closes the connection
// without one, having carried the change out or not; a route may hold its answer until released.
struct ServedVault
{
    QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
    QHash<QString, int> received; // by route
    QHash<QString, bool> losing;  // route -> carried out before the answer is lost
    // Each entry serves for one answer: serve() and the sync route take it out as they use it.
    QHash<QString, std::shared_ptr<TestHttpHold>> holds;
    int revisions = 0;
    QStringList revisionsNamed; // by every update, in order

    QJsonObject item(const QString &id) const
    {
        for (const QJsonValue &v : answer.value("ciphers").toArray())
            if (v.toObject().value("id").toString() == id)
                return v.toObject();
        return {};
    }

    // JSON values are copies, so the changed item is put back into the array and the array into
    // `answer`. An id that is not there changes nothing and uses up no revision.
    void editItem(const QString &id, const std::function<void(QJsonObject &)> &edit)
    {
        QJsonArray ciphers = answer.value("ciphers").toArray();
        for (qsizetype i = 0; i < ciphers.size(); ++i) {
            QJsonObject cipher = ciphers.at(i).toObject();
            if (cipher.value("id").toString() != id)
                continue;
            // The edit runs before the new revision is set, so a revisionDate among the fields of
            // an update cannot replace the server's own. The seconds are the running number of the
            // edit: the first one ends in 00:01.000Z, the twelfth in 00:12.000Z.
            edit(cipher);
            cipher.insert("revisionDate",
                          QStringLiteral("2025-04-01T00:00:%1.000Z").arg(++revisions, 2, 10, QLatin1Char('0')));
            ciphers.replace(i, cipher);
        }
        answer.insert("ciphers", ciphers);
    }

    void removeFrom(const char *list, const QString &id)
    {
        QJsonArray kept;
        for (const QJsonValue &v : answer.value(list).toArray())
            if (v.toObject().value("id").toString() != id)
                kept.append(v);
        answer.insert(list, kept);
    }

    // The name as the server holds it now; an empty string once the folder is deleted.
    QString folderName(const QString &id) const
    {
        for (const QJsonValue &v : answer.value("folders").toArray())
            if (v.toObject().value("id").toString() == id)
                return v.toObject().value("name").toString();
        return {};
    }

    // Carries the change out unless its answer is to be lost without it, and answers.
    TestHttpResponse serve(const QString &route, const std::function<TestHttpResponse()> &carryOut)
    {
        // Counted before anything else, so requests whose answer is lost are included.
        ++received[route];
        TestHttpResponse response;
        const auto lost = losing.constFind(route);
        // Without an entry the change is carried out and answered; with true it is carried out and
        // the answer dropped; with false it is only dropped.
        if (lost == losing.cend() || *lost)
            response = carryOut();
        if (lost != losing.cend()) {
            // The loss happens once, so a retry gets through. With losing["trash"] = true the
            // first request trashes the item and gets no answer, the second trashes it again and
            // is answered: two received, and the revision has moved twice.
            losing.remove(route);
            response = TestHttpResponse::empty(200);
            response.drop = true;
        }
        // By now the change is already in `answer`, so a sync made while this reply is held shows
        // it.
        response.hold = holds.take(route);
        return response;
    }

    void addRoutes(FakeVaultServer &server)
    {
        // The handler outlives this call, so it copies the name and carryOut; the inner lambda may
        // use references because serve() runs it before returning.
        const auto route = [this, &server](const QByteArray &method, const QString &path, const QString &name,
                                           std::function<TestHttpResponse(const TestHttpRequest &)> carryOut) {
            server.addRoute(method, path, [this, name, carryOut](const TestHttpRequest &request) {
                return serve(name, [&] { return carryOut(request); });
            });
        };
        for (const QString &id : {kServedLogin, kServedNote}) {
            route("PUT", "/api/ciphers/" + id + "/delete", "trash", [this, id](const TestHttpRequest &) {
                editItem(id, [](QJsonObject &c) { c.insert("deletedDate", "2025-04-01T00:00:00.000Z"); });
                return TestHttpResponse::empty(200);
            });
            route("PUT", "/api/ciphers/" + id + "/restore", "restore", [this, id](const TestHttpRequest &) {
                editItem(id, [](QJsonObject &c) { c.insert("deletedDate", QJsonValue::Null); });
                QJsonObject cipher = item(id);
                // Set on the reply's copy only; the item in `answer` stays as it was.
                cipher.insert("object", "cipherDetails");
                return TestHttpResponse::json(QJsonDocument(cipher));
            });
            route("DELETE", "/api/ciphers/" + id, "remove", [this, id](const TestHttpRequest &) {
                removeFrom("ciphers", id);
                return TestHttpResponse::empty(200);
            });
            route("PUT", "/api/ciphers/" + id, "update", [this, id](const TestHttpRequest &request) {
                QJsonObject record = request.json().object();
                // Taken out of the record so that it is not stored with the item, and noted even
                // when the update is then refused.
                revisionsNamed.append(record.take("lastKnownRevisionDate").toString());
                // An item trashed since the client read it has a newer revision, so an update
                // still naming the old one ends here with nothing changed.
                if (revisionsNamed.last() != item(id).value("revisionDate").toString())
                    return TestHttpResponse::json(400, R"({"message":"The client copy of this cipher is out of date.",)"
                                                       R"("object":"error"})");
                // Fields the client did not send keep their values.
                editItem(id, [&record](QJsonObject &c) {
                    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
                        c.insert(it.key(), it.value());
                });
                QJsonObject cipher = item(id);
                cipher.insert("object", "cipherDetails");
                return TestHttpResponse::json(QJsonDocument(cipher));
            });
            // Registered without serve(), so reads are counted but can be neither lost nor held.
            server.addRoute("GET", "/api/ciphers/" + id, [this, id](const TestHttpRequest &) {
                ++received["read"];
                QJsonObject cipher = item(id);
                cipher.insert("object", "cipherDetails");
                return TestHttpResponse::json(QJsonDocument(cipher));
            });
        }
        // One request in the count, but each item gets a revision of its own: two ids move the
        // counter by two.
        route("PUT", "/api/ciphers/delete", "bulk-trash", [this](const TestHttpRequest &request) {
            for (const QJsonValue &id : request.json().object().value("Ids").toArray())
                editItem(id.toString(), [](QJsonObject &c) { c.insert("deletedDate", "2025-04-01T00:00:00.000Z"); });
            return TestHttpResponse::empty(200);
        });
        route("PUT", "/api/folders/" + kServedFolder, "folder-rename", [this](const TestHttpRequest &request) {
            QJsonArray folders = answer.value("folders").toArray();
            QJsonObject renamed;
            for (qsizetype i = 0; i < folders.size(); ++i) {
                QJsonObject folder = folders.at(i).toObject();
                if (folder.value("id").toString() == kServedFolder) {
                    // Only the name is taken from the request; the folder's other fields, its
                    // revision included, stay.
                    folder.insert("name", request.json().object().value("name"));
                    folders.replace(i, folder);
                    renamed = folder;
                }
            }
            answer.insert("folders", folders);
            renamed.insert("object", "folder");
            return TestHttpResponse::json(QJsonDocument(renamed));
        });
        route("DELETE", "/api/folders/" + kServedFolder, "folder-delete", [this](const TestHttpRequest &) {
            removeFrom("folders", kServedFolder);
            return TestHttpResponse::empty(200);
        });
        server.addRoute("GET", "/api/sync", [this](const TestHttpRequest &) {
            ++received["sync"];
            // Built from the vault as it is when the request arrives: a held sync does not show
            // changes carried out while it waits.
            TestHttpResponse response = TestHttpResponse::json(QJsonDocument(answer));
            response.hold = holds.take("sync");
            return response;
        });
    }
};

// The change of a kind the served vault's routes are named by, as the vault page starts it.
inline QCoro::Task<void> servedChange(VaultItemWriter &writer, const QString &kind)
{
    // Not a coroutine itself: it passes on the writer's task. Kinds not named here, folder-delete
    // among them, end at the last line.
    if (kind == QLatin1String("trash"))
        return writer.softDeleteItem(kServedLogin);
    if (kind == QLatin1String("restore"))
        return writer.restoreItem(kServedLogin);
    if (kind == QLatin1String("remove"))
        return writer.permanentDeleteItem(kServedLogin);
    if (kind == QLatin1String("bulk-trash"))
        return writer.bulkSoftDelete({kServedLogin, kServedNote});
    if (kind == QLatin1String("folder-rename"))
        return writer.renameFolder(kServedFolder, QStringLiteral("Renamed"));
    return writer.deleteFolder(kServedFolder);
}
