#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/sent_change_settlement.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using SentChangeSettlement::Fate;

namespace {

const QString kName = QStringLiteral("2.c2VudA==|bmFtZQ==|bWFj");
const QString kOtherName = QStringLiteral("2.b3RoZXI=|bmFtZQ==|bWFj");

// The server's state after the change, or without it: one item (trashed or not, with one
// attachment or none), one folder (under a name), one collection, in either key spelling.
CachedAnswerRows serverState(const QString &state, bool pascal)
{
    const auto key = [pascal](const char *camel) {
        QString k = QString::fromLatin1(camel);
        if (pascal)
            k[0] = k.at(0).toUpper();
        return k;
    };
    QJsonObject answer;
    QJsonArray ciphers;
    if (!state.contains(QLatin1String("no item"))) {
        QJsonObject item{{key("id"), "item"},
                         {key("name"), state.contains(QLatin1String("created")) ? kName : kOtherName},
                         {key("revisionDate"), "2025-01-01T00:00:00.000Z"}};
        item.insert(key("deletedDate"), state.contains(QLatin1String("trashed")) ? QJsonValue("2025-01-01T00:00:00Z")
                                                                                 : QJsonValue(QJsonValue::Null));
        if (state.contains(QLatin1String("attachment")))
            item.insert(key("attachments"), QJsonArray{QJsonObject{{key("id"), "att"}}});
        ciphers.append(item);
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
    return CachedAnswerRows::split(answer);
}

QueuedWrite request(const QString &kind, const QString &lane, const QString &answeredId, const QJsonObject &body)
{
    QueuedWrite write;
    write.action = kind;
    write.cipherId = lane;
    write.payload = {{"method", "PUT"},
                     {"path", "/api/somewhere"},
                     {"body", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
                     {"answeredId", answeredId}};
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
            QCOMPARE(int(SentChangeSettlement::ServerState(answer).fateOf(write)), fate);
        }
    }
};

OLVARIN_TEST_GUILESS(TestSentChangeSettlement)
#include "tst_sent_change_settlement.moc"
