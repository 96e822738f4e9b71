#include "features/server_vault/data/raw_cipher_index.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

CipherItemRaw recordItem(const QString &id, const QString &revisionDate)
{
    CipherItemRaw raw;
    raw.id = id;
    raw.revisionDate = revisionDate;
    return raw;
}

// What an update sends back beyond the record, marked.
QByteArray extras(const QString &marker)
{
    return "{\"passwordHistory\":\"" + marker.toUtf8() + "\"}";
}

} // namespace

class TestRawCipherIndex : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsEachItemWithItsOwnObject()
    {
        // "b" comes twice: the later record and what is kept beside it stand. "c" has nothing beside it.
        const RawCipherIndex index(
            {recordItem("a", "r1"), recordItem("b", "r1"), recordItem("b", "r2"), recordItem("c", "r1")},
            {extras("a"), extras("b first"), extras("b second")});
        struct Case
        {
            QString id;
            QString revisionDate; // empty: not found
            QString marker;
        };
        const QList<Case> cases{{"a", "r1", "a"}, {"b", "r2", "b second"}, {"c", "r1", {}}, {"d", {}, {}}};
        for (const Case &c : cases) {
            const CipherItemRaw *found = index.item(c.id);
            QCOMPARE(index.contains(c.id), !c.revisionDate.isEmpty());
            QCOMPARE(found ? found->revisionDate : QString(), c.revisionDate);
            QCOMPARE(index.storedItem(c.id).value("passwordHistory").toString(), c.marker);
            // The item an update reads is the record's.
            QCOMPARE(index.storedItem(c.id).value("id").toString(), c.revisionDate.isEmpty() ? QString() : c.id);
        }
        QVERIFY(!RawCipherIndex().contains("a"));
    }
};

OLVARIN_TEST_GUILESS(TestRawCipherIndex)
#include "tst_raw_cipher_index.moc"
