/*
 * Checks how the fate of a sent but unanswered change is read from a later listing of the server's
 * data, without any server or store. Two table-driven tests build a queued write and a small
 * server answer, split the answer into rows, and compare what `ServerState::fateOf` says with the
 * expected fate, under camel and Pascal keys. The second of them leaves one list out of the
 * answer, to keep "not listed" apart from "not told". A third test calls `itemCarries` on a sent
 * record and on server items that each differ from the stored form in one respect.
 */
#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/sent_change_settlement.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using SentChangeSettlement::Fate;

namespace {

// The two names differ in their first segment alone, so a comparison that looked at just the later
// segments would take one for the other. `kName` is what the creates and the rename send;
// `kOtherName` stands on the server when that change has not arrived.
const QString kName = QStringLiteral("2.c2VudA==|bmFtZQ==|bWFj");
const QString kOtherName = QStringLiteral("2.b3RoZXI=|bmFtZQ==|bWFj");

// The flags are positional: folders, collections, ciphers, the order `listsWithout` fills them in.
// Here all three lists count as present, so an id missing from the rows really is gone from the
// server.
const SyncResponse::Lists kEveryList{true, true, true};

// The server's state after the change, or without it: one item (trashed or not, with one
// attachment or none), one folder (under a name), one collection, in either key spelling.
CachedAnswerRows serverState(const QString &state, bool pascal, const QString &without = {})
{
    // Takes the camel spelling and raises its first letter for the Pascal run, so "deletedDate"
    // becomes "DeletedDate". The keys of the answer and of the objects in it go through here; one
    // written directly would stay in camel case in both runs.
    const auto key = [pascal](const char *camel) {
        QString k = QString::fromLatin1(camel);
        if (pascal)
            k[0] = k.at(0).toUpper();
        return k;
    };
    // `state` is searched for marker words, not parsed. With none of them present, the item is
    // live, has the other name and no attachment, and the folder (under the other name) and the
    // collection exist. A new marker must not contain an existing one by accident, or it would
    // switch that on too.
    QJsonObject answer;
    QJsonArray ciphers;
    if (!state.contains(QLatin1String("no item"))) {
        QJsonObject item{{key("id"), "item"},
                         {key("name"), state.contains(QLatin1String("created")) ? kName : kOtherName},
                         {key("revisionDate"), "2025-01-01T00:00:00.000Z"}};
        // A live item has the key with null, not a missing key, so testing merely for the presence
        // of "deletedDate" would call it trashed.
        item.insert(key("deletedDate"), state.contains(QLatin1String("trashed")) ? QJsonValue("2025-01-01T00:00:00Z")
                                                                                 : QJsonValue(QJsonValue::Null));
        if (state.contains(QLatin1String("attachment")))
            item.insert(key("attachments"), QJsonArray{QJsonObject{{key("id"), "att"}}});
        ciphers.append(item);
        // The second item is in the trash whenever there are items. That lets one marker decide
        // the bulk cases: with "trashed" both ids are in the trash, without it just "second" is,
        // and a bulk trash of the two is half fulfilled. "no item" removes both.
        ciphers.append(QJsonObject{{key("id"), "second"}, {key("deletedDate"), "2025-01-01T00:00:00Z"}});
    }
    answer.insert(key("ciphers"), ciphers);
    QJsonArray folders;
    if (!state.contains(QLatin1String("no folder")))
        folders.append(QJsonObject{{key("id"), "folder"},
                                   {key("name"), state.contains(QLatin1String("renamed")) ? kName : kOtherName}});
    answer.insert(key("folders"), folders);
    QJsonArray collections;
    if (!state.contains(QLatin1String("no collection")))
        collections.append(QJsonObject{{key("id"), "collection"}});
    answer.insert(key("collections"), collections);
    // Removes the key altogether, which is different from the empty array that "no item" leaves.
    // After the split the rows no longer show that difference, so the caller has to pass matching
    // flags from `listsWithout`.
    if (!without.isEmpty())
        answer.remove(key(without.toLatin1().constData()));
    return CachedAnswerRows::split(answer);
}

// The lists an answer without `without` carries.
SyncResponse::Lists listsWithout(const QString &without)
{
    // Must name the same list that `serverState` removed. For "folders" this gives {false, true,
    // true}: the folder rows say nothing, while collections and items can still be judged.
    return {without != QLatin1String("folders"), without != QLatin1String("collections"),
            without != QLatin1String("ciphers")};
}

// An item record as an update sends it, and the server's item stored from it: the same values
// beside the members only the server writes, under either spelling of the keys.
QJsonObject sentRecord()
{
    // The null notes and TOTP, the empty lists, the plain values and the expiry each have rows in
    // the update table that depend on them. Changing a value here changes the stored item as well,
    // since that is built from this record, but not the literals in the table's rows.
    return QJsonDocument::fromJson(R"({"type":1,"name":"2.bmFtZQ==|c2VudA==|bWFj","notes":null,
        "folderId":"folder","organizationId":null,"collectionIds":[],"favorite":false,"reprompt":0,
        "fields":[{"name":"2.Zg==|bmFtZQ==|bWFj","value":"2.Zg==|dmFsdWU=|bWFj","type":0,"linkedId":null}],
        "tags":[],"login":{"username":"2.dQ==|dXNlcg==|bWFj","password":"2.cA==|cGFzcw==|bWFj","totp":null,
        "uris":[{"uri":"2.dQ==|YWRkcmVzcw==|bWFj","match":null}],"passwordExpiresAt":"2027-03-01T12:00:00.000Z"},
        "lastKnownRevisionDate":"2025-01-01T00:00:00.000Z"})")
        .object();
}

QJsonObject storedItem()
{
    QJsonObject item = sentRecord();
    // The record names the revision it was based on, and the stored item has no such member. A
    // comparison that asked for every key of the record would therefore fail even for an update
    // that arrived.
    item.remove("lastKnownRevisionDate");
    item.insert("id", "item");
    item.insert("object", "cipherDetails");
    item.insert("revisionDate", "2025-02-01T00:00:00.1234567Z");
    item.insert("creationDate", "2024-01-01T00:00:00Z");
    item.insert("deletedDate", QJsonValue::Null);
    item.insert("attachments", QJsonValue::Null);
    item.insert("edit", true);
    // The record sends [] for tags and collection ids and the server gives null back. The first
    // row of the update table expects these to count as equal.
    item.insert("tags", QJsonValue::Null);
    item.insert("collectionIds", QJsonValue::Null);
    QJsonObject login = item.value("login").toObject();
    // A value the record does not send under this key: the first address repeated beside the list.
    // It has to be tolerated as an addition of the server's, unlike a password history, which the
    // last row of the update table expects to count as a difference.
    login.insert("uri", login.value("uris").toArray().first().toObject().value("uri"));
    login.insert("passwordRevisionDate", QJsonValue::Null);
    login.insert("fido2Credentials", QJsonArray());
    // `login` is a copy, because `toObject()` returns by value, so the additions reach the item
    // only through this insert.
    item.insert("login", login);
    return item;
}

// Recurses through arrays and objects and renames keys alone: {"object":"cipherDetails"} becomes
// {"Object":"cipherDetails"}. Strings, numbers, booleans and null come back unchanged, which also
// ends the recursion.
QJsonValue pascalCased(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(pascalCased(element));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object;
    // Held in a variable because both iterators must belong to the same object; two separate
    // `toObject()` calls in the loop header would give iterators of two temporaries.
    const QJsonObject camel = value.toObject();
    for (auto it = camel.constBegin(); it != camel.constEnd(); ++it)
        object.insert(it.key().left(1).toUpper() + it.key().mid(1), pascalCased(it.value()));
    return object;
}

// The stored item with one member of it, or of its login, set to `value` (removed when undefined).
QJsonObject storedWith(const QString &path, const QJsonValue &value)
{
    QJsonObject item = storedItem();
    // Paths are one or two keys deep. "notes" edits the item itself; "login.totp" edits a copy of
    // `login`, which is put back further down. With three keys the middle one would be ignored,
    // since just the first and last are used.
    const QStringList keys = path.split(QLatin1Char('.'));
    QJsonObject inner = keys.size() > 1 ? item.value(keys.first()).toObject() : item;
    if (value.isUndefined())
        inner.remove(keys.last());
    else
        inner.insert(keys.last(), value);
    if (keys.size() > 1)
        item.insert(keys.first(), inner);
    else
        item = inner;
    return item;
}

// Builds a queued write as it stands once a request has gone out. Method and path are the same for
// all kinds, even deletes, so the expected fates cannot come from them; what varies is the kind,
// the lane, the id and the body.
QueuedWrite request(const QString &kind, const QString &lane, const QString &answeredId, const QJsonObject &body)
{
    QueuedWrite write;
    write.action = kind;
    write.cipherId = lane;
    // The body is a string holding JSON, not a nested object, so the ids of a bulk change or the
    // name of a create have to be parsed out of it. Rows without a body give "{}".
    write.payload = {{"method", "PUT"},
                     {"path", "/api/somewhere"},
                     {"body", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
                     {"answeredId", answeredId}};
    // Serialised from the finished payload, so it has to follow the assignment above; otherwise
    // the sent copy and the payload would disagree.
    write.sentJson = QJsonDocument(write.payload).toJson(QJsonDocument::Compact);
    return write;
}

} // namespace

// What became of a change whose answer never came, read from the server's state alone.
class TestSentChangeSettlement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theServersStateTellsTheFate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lane");
        QTest::addColumn<QString>("answeredId");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("fate");
        const QJsonObject none;
        const QJsonObject named{{"name", kName}};
        // A bulk change has no single answered id, so its targets are listed in the body. The key
        // stays "Ids" in both runs, as the spelling switch affects the server's answer and not
        // what was sent.
        const QJsonObject both{{"Ids", QJsonArray{"item", "second"}}};
        const QJsonObject created{{"type", 2}, {"name", kName}, {"notes", QJsonValue::Null}};
        const int done = int(Fate::Done);
        const int notDone = int(Fate::NotDone);
        QTest::newRow("trash, trashed") << "trash"
                                        << "item"
                                        << "item" << none << "trashed" << done;
        QTest::newRow("trash, not trashed") << "trash"
                                            << "item"
                                            << "item" << none << "" << notDone;
        // An item that is gone counts as done for trash, and for restore further down, though
        // neither removes an item: nothing is left for the change to act on. The rename of a
        // vanished folder is treated likewise.
        QTest::newRow("trash, gone") << "trash"
                                     << "item"
                                     << "item" << none << "no item" << done;
        QTest::newRow("restore, restored") << "restore"
                                           << "item"
                                           << "item" << none << "" << done;
        QTest::newRow("restore, still trashed") << "restore"
                                                << "item"
                                                << "item" << none << "trashed" << notDone;
        QTest::newRow("restore, gone") << "restore"
                                       << "item"
                                       << "item" << none << "no item" << done;
        QTest::newRow("delete, gone") << "remove"
                                      << "item"
                                      << "item" << none << "no item" << done;
        // The item is in the trash here, which is not enough for a permanent delete: while it is
        // still listed, the delete has not happened.
        QTest::newRow("delete, still there") << "remove"
                                             << "item"
                                             << "item" << none << "trashed" << notDone;
        QTest::newRow("bulk trash, all trashed") << "bulk-trash"
                                                 << "new:1"
                                                 << "" << both << "trashed" << done;
        QTest::newRow("bulk trash, one not") << "bulk-trash"
                                             << "new:1"
                                             << "" << both << "" << notDone;
        QTest::newRow("bulk delete, one left") << "bulk-remove"
                                               << "new:1"
                                               << "" << both << "" << notDone;
        QTest::newRow("bulk delete, gone") << "bulk-remove"
                                           << "new:1"
                                           << "" << both << "no item" << done;
        // The server's item in this table has a name but no type or notes, so the expected match
        // rests on the name's cipher string being equal to the one sent.
        QTest::newRow("create, found") << "item-create"
                                       << "new:1"
                                       << "" << created << "created" << done;
        QTest::newRow("create, not found") << "item-create"
                                           << "new:1"
                                           << "" << created << "" << notDone;
        QTest::newRow("folder create, found") << "folder-create"
                                              << "new:1"
                                              << "" << named << "renamed" << done;
        QTest::newRow("folder create, not found") << "folder-create"
                                                  << "new:1"
                                                  << "" << named << "" << notDone;
        QTest::newRow("folder rename, renamed") << "folder-rename"
                                                << "folder:folder"
                                                << "folder" << named << "renamed" << done;
        QTest::newRow("folder rename, old name") << "folder-rename"
                                                 << "folder:folder"
                                                 << "folder" << named << "" << notDone;
        QTest::newRow("folder rename, folder gone") << "folder-rename"
                                                    << "folder:folder"
                                                    << "folder" << named << "no folder" << done;
        QTest::newRow("folder delete, gone") << "folder-delete"
                                             << "folder:folder"
                                             << "folder" << none << "no folder" << done;
        QTest::newRow("folder delete, still there") << "folder-delete"
                                                    << "folder:folder"
                                                    << "folder" << none << "" << notDone;
        QTest::newRow("collection delete, gone") << "collection-delete"
                                                 << "collection:collection"
                                                 << "collection" << none << "no collection" << done;
        QTest::newRow("collection delete, still there") << "collection-delete"
                                                        << "collection:collection"
                                                        << "collection" << none << "" << notDone;
        // The attachment's id travels in the kind, after the colon, while lane and answered id
        // name the item. The item itself is still listed here; what makes the delete done is that
        // "att" is not among its attachments.
        QTest::newRow("attachment delete, gone") << "attachment-delete:att"
                                                 << "item"
                                                 << "item" << none << "" << done;
        QTest::newRow("attachment delete, still there") << "attachment-delete:att"
                                                        << "item"
                                                        << "item" << none << "attachment" << notDone;
        QTest::newRow("a kind from a later version") << "share"
                                                     << "item"
                                                     << "item" << none << "" << int(Fate::Unknown);
    }
    // Fates pass through the table as int because `QFETCH` needs exactly the type its column was
    // added with. Both key spellings must lead to the same fate.
    void theServersStateTellsTheFate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, lane);
        QFETCH(QString, answeredId);
        QFETCH(QJsonObject, body);
        QFETCH(QString, state);
        QFETCH(int, fate);
        const QueuedWrite write = request(kind, lane, answeredId, body);
        for (const bool pascal : {false, true}) {
            const CachedAnswerRows answer = serverState(state, pascal);
            QCOMPARE(int(SentChangeSettlement::ServerState(answer, kEveryList).fateOf(write)), fate);
        }
    }

    // A missing list reads as an empty one, yet an answer without it shows nothing of what the
    // server holds: no change judged by that list is settled by it (absence least of all); each
    // waits for an answer that carries the list. Changes judged by another list are settled.
    void anAnswerWithoutTheListAChangeIsJudgedBySettlesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lane");
        QTest::addColumn<QString>("answeredId");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("without");
        QTest::addColumn<int>("fate");
        const QJsonObject none;
        const QJsonObject named{{"name", kName}};
        const QJsonObject both{{"Ids", QJsonArray{"item", "second"}}};
        const QJsonObject created{{"type", 2}, {"name", kName}};
        const int untold = int(Fate::Untold);
        QTest::newRow("trash") << "trash"
                               << "item"
                               << "item" << none << "ciphers" << untold;
        QTest::newRow("restore") << "restore"
                                 << "item"
                                 << "item" << none << "ciphers" << untold;
        // Read as an empty list, the missing items would look like "delete, gone" in the first
        // table and settle the delete as done, although the item may well exist. A create would go
        // wrong the other way and read as not done.
        QTest::newRow("delete") << "remove"
                                << "item"
                                << "item" << none << "ciphers" << untold;
        QTest::newRow("bulk trash") << "bulk-trash"
                                    << "new:1"
                                    << "" << both << "ciphers" << untold;
        QTest::newRow("bulk delete") << "bulk-remove"
                                     << "new:1"
                                     << "" << both << "ciphers" << untold;
        QTest::newRow("create") << "item-create"
                                << "new:1"
                                << "" << created << "ciphers" << untold;
        QTest::newRow("attachment delete") << "attachment-delete:att"
                                           << "item"
                                           << "item" << none << "ciphers" << untold;
        QTest::newRow("folder create") << "folder-create"
                                       << "new:1"
                                       << "" << named << "folders" << untold;
        QTest::newRow("folder rename") << "folder-rename"
                                       << "folder:folder"
                                       << "folder" << named << "folders" << untold;
        QTest::newRow("folder delete") << "folder-delete"
                                       << "folder:folder"
                                       << "folder" << none << "folders" << untold;
        QTest::newRow("collection delete") << "collection-delete"
                                           << "collection:collection"
                                           << "collection" << none << "collections" << untold;
        // The answer lacks folders, but a trash is judged by the items, and those show the item
        // live: not done, rather than untold. The next row is the mirror image, with a folder
        // still listed and the items missing.
        QTest::newRow("trash, folders missing") << "trash"
                                                << "item"
                                                << "item" << none << "folders" << int(Fate::NotDone);
        QTest::newRow("folder delete, items missing") << "folder-delete"
                                                      << "folder:folder"
                                                      << "folder" << none << "ciphers" << int(Fate::NotDone);
        // An unknown kind stays unknown even with a list missing, since no list is known to judge
        // it by. Untold is for kinds that a fuller answer could settle.
        QTest::newRow("a kind from a later version") << "share"
                                                     << "item"
                                                     << "item" << none << "ciphers" << int(Fate::Unknown);
    }
    void anAnswerWithoutTheListAChangeIsJudgedBySettlesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, lane);
        QFETCH(QString, answeredId);
        QFETCH(QJsonObject, body);
        QFETCH(QString, without);
        QFETCH(int, fate);
        const QueuedWrite write = request(kind, lane, answeredId, body);
        for (const bool pascal : {false, true}) {
            // The listed data is otherwise complete and unchanged, so a row's fate depends on the
            // missing list alone. Rows and flags are both derived from `without` and have to
            // agree.
            const CachedAnswerRows answer = serverState(QString(), pascal, without);
            QCOMPARE(int(SentChangeSettlement::ServerState(answer, listsWithout(without)).fateOf(write)), fate);
        }
    }

    // An update is done only when the server's item carries every value its record sent, not
    // when it merely holds the record's cipher strings: an edit sends the server's own cipher
    // strings back for all it left alone, so one that clears a value, or changes a plain one,
    // holds none of its own.
    void anUpdateIsDoneOnlyWhereTheItemCarriesItsRecord_data()
    {
        QTest::addColumn<QJsonObject>("server");
        QTest::addColumn<bool>("carries");
        // Undefined has to be asked for by name: a default-constructed `QJsonValue` is null, and
        // `storedWith` would then write null instead of removing the member.
        const QJsonValue absent(QJsonValue::Undefined);
        const QJsonObject item = storedItem();
        QTest::newRow("stored from the record") << item << true;
        QTest::newRow("stored from the record, keys in Pascal case") << pascalCased(item).toObject() << true;
        // Beside the lists the record sends empty and the server gives as null.
        QTest::newRow("null, empty and absent alike") << storedWith("notes", absent) << true;
        // 13:00 at +01:00 is 12:00 UTC, the instant the record sent as 12:00:00.000Z, so expiries
        // are compared as times and not as text. The row with 12:00:01Z, one second later, must
        // fail.
        QTest::newRow("the expiry written as another spelling of the same instant")
            << storedWith("login.passwordExpiresAt", "2027-03-01T13:00:00+01:00") << true;
        QTest::newRow("notes kept") << storedWith("notes", "2.bg==|bm90ZXM=|bWFj") << false;
        QTest::newRow("TOTP kept") << storedWith("login.totp", "2.dA==|dG90cA==|bWFj") << false;
        QTest::newRow("an address kept") << storedWith(
            "login.uris",
            QJsonArray{item["login"]["uris"][0], QJsonObject{{"uri", "2.dg==|b3RoZXI=|bWFj"}, {"match", 0}}})
                                         << false;
        // The same field twice adds no cipher string the record lacks, so a check that each server
        // value occurs in the record would pass. The number of entries has to match too.
        QTest::newRow("a field kept") << storedWith("fields", QJsonArray{item["fields"][0], item["fields"][0]})
                                      << false;
        QTest::newRow("the fields gone") << storedWith("fields", absent) << false;
        QTest::newRow("another folder") << storedWith("folderId", "elsewhere") << false;
        QTest::newRow("no folder") << storedWith("folderId", QJsonValue::Null) << false;
        QTest::newRow("a favourite") << storedWith("favorite", true) << false;
        QTest::newRow("another re-prompt") << storedWith("reprompt", 1) << false;
        QTest::newRow("another name") << storedWith("name", "2.bg==|b3RoZXI=|bWFj") << false;
        QTest::newRow("another expiry") << storedWith("login.passwordExpiresAt", "2027-03-01T12:00:01Z") << false;
        QTest::newRow("a password history the record left out")
            << storedWith("passwordHistory", QJsonArray{QJsonObject{{"password", "2.cA==|b2xk|bWFj"}}}) << false;
    }
    void anUpdateIsDoneOnlyWhereTheItemCarriesItsRecord()
    {
        QFETCH(QJsonObject, server);
        QFETCH(bool, carries);
        // The order of arguments matters: the server's item comes first and may have additions of
        // its own, the sent record second. Swapped, the two would be held to each other's rules.
        QCOMPARE(SentChangeSettlement::itemCarries(server, sentRecord()), carries);
    }
};

// The test class has `Q_OBJECT` and is declared in a .cpp, so the moc output has to be included
// below it; without that include its meta-object code would be missing at link time.
OLVARIN_TEST_GUILESS(TestSentChangeSettlement)
#include "tst_sent_change_settlement.moc"
