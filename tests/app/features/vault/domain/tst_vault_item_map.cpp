#include "features/vault/domain/vault_item_map.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// What a map must hold, kept the plain way: each id's name and when it was first added.
struct ItemMapModel
{
    struct Held
    {
        quint64 sequence;
        QString name;
    };
    QHash<QString, Held> items;
    quint64 next = 0;

    void insert(const QString &id, const QString &name)
    {
        const auto it = items.constFind(id);
        items.insert(id, {it == items.cend() ? next++ : it->sequence, name});
    }
    QStringList order() const
    {
        std::map<quint64, QString> bySequence;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            bySequence.emplace(it->sequence, it.key());
        QStringList ids;
        for (const auto &[sequence, id] : bySequence)
            ids.append(id);
        return ids;
    }
};

VaultItem itemMapItem(const QString &id, const QString &name)
{
    VaultItem item;
    item.id = id;
    item.name = name;
    return item;
}

} // namespace

class TestVaultItemMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Step i adds or replaces item i % ids; every removeEvery-th step also removes another id
    // (spread over the range, so removals hit ids folded long ago as well as recent ones). A
    // copy taken every snapshotEvery steps must still hold exactly what it held then.
    void matchesAPlainMap_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("ids");
        QTest::addColumn<int>("removeEvery");
        QTest::addColumn<int>("snapshotEvery");
        QTest::addColumn<bool>("thenRemoveAll");
        QTest::newRow("small, never folded") << 20 << 15 << 4 << 3 << false;
        QTest::newRow("many inserts, many folds") << 20000 << 20000 << 0 << 2500 << false;
        QTest::newRow("overwrites of folded items") << 30000 << 5000 << 0 << 3000 << false;
        QTest::newRow("removals across folds") << 20000 << 8000 << 3 << 2000 << false;
        QTest::newRow("removing as fast as adding") << 12000 << 3000 << 1 << 1500 << false;
        QTest::newRow("emptied, then filled again") << 9000 << 6000 << 5 << 1000 << true;
    }
    void matchesAPlainMap()
    {
        QFETCH(int, steps);
        QFETCH(int, ids);
        QFETCH(int, removeEvery);
        QFETCH(int, snapshotEvery);
        QFETCH(bool, thenRemoveAll);
        std::vector<std::pair<VaultItemMap, ItemMapModel>> snapshots;
        VaultItemMap map;
        ItemMapModel model;
        const auto put = [&](const QString &id, const QString &name) {
            map.insert(id, itemMapItem(id, name));
            model.insert(id, name);
        };
        const auto take = [&](const QString &id) {
            map.remove(id);
            model.items.remove(id);
        };
        for (int i = 0; i < steps; ++i) {
            put(QString::number(i % ids), QStringLiteral("name %1").arg(i));
            if (removeEvery > 0 && i % removeEvery == 0)
                take(QString::number((i * 7919 + 13) % ids));
            if (i % snapshotEvery == 0)
                snapshots.emplace_back(map, model);
        }
        if (thenRemoveAll) {
            for (int n = 0; n < ids; ++n)
                take(QString::number(n));
            QVERIFY(map.isEmpty());
            QVERIFY(map.cbegin() == map.cend());
            snapshots.emplace_back(map, model);
            // Back in, an id goes to the end of the order like a new one.
            for (int n = ids - 1; n >= ids / 2; --n)
                put(QString::number(n), QStringLiteral("again %1").arg(n));
        }
        snapshots.emplace_back(map, model);

        for (const auto &[snapshot, expected] : snapshots) {
            QCOMPARE(snapshot.size(), expected.items.size());
            QCOMPARE(snapshot.isEmpty(), expected.items.isEmpty());
            QHash<QString, QString> seen;
            for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
                QVERIFY2(!seen.contains(it.key()), qPrintable(it.key()));
                QCOMPARE(it->id, it.key());
                seen.insert(it.key(), it->name);
            }
            QCOMPARE(seen.size(), expected.items.size());
            QCOMPARE(snapshot.idsInOrder(), expected.order());
            for (int n = -1; n < ids; ++n) { // -1: never held
                const QString id = QString::number(n);
                const auto held = expected.items.constFind(id);
                const bool present = held != expected.items.cend();
                QCOMPARE(snapshot.contains(id), present);
                QCOMPARE(seen.contains(id), present);
                const auto found = snapshot.constFind(id);
                QCOMPARE(found != snapshot.cend(), present);
                QCOMPARE(bool(snapshot.shared(id)), present);
                QCOMPARE(snapshot.value(id).name, present ? held->name : QString());
                if (present) {
                    QCOMPARE(found.key(), id);
                    QCOMPARE(found->name, held->name);
                    QCOMPARE(seen.value(id), held->name);
                }
            }
        }
    }

    // A copy shares everything until one side changes; the change leaves the other side as it
    // was, and the item objects themselves are shared, not copied.
    void copiesShareUntilChanged()
    {
        VaultItemMap map;
        for (int i = 0; i < 5000; ++i)
            map.insert(QString::number(i), itemMapItem(QString::number(i), QStringLiteral("first")));
        VaultItemMap copy = map;
        QVERIFY(copy.isSharedWith(map));
        QCOMPARE(copy.shared(QStringLiteral("42")).get(), map.shared(QStringLiteral("42")).get());

        copy.insert(QStringLiteral("42"), itemMapItem(QStringLiteral("42"), QStringLiteral("second")));
        copy.remove(QStringLiteral("7"));
        copy.insert(QStringLiteral("new"), itemMapItem(QStringLiteral("new"), QStringLiteral("new")));
        QVERIFY(!copy.isSharedWith(map));
        QCOMPARE(map.value(QStringLiteral("42")).name, QStringLiteral("first"));
        QVERIFY(map.contains(QStringLiteral("7")));
        QVERIFY(!map.contains(QStringLiteral("new")));
        QCOMPARE(map.size(), 5000);
        QCOMPARE(copy.value(QStringLiteral("42")).name, QStringLiteral("second"));
        QVERIFY(!copy.contains(QStringLiteral("7")));
        QCOMPARE(copy.size(), 5000);
        // Untouched items are still the same objects in both.
        QCOMPARE(copy.shared(QStringLiteral("43")).get(), map.shared(QStringLiteral("43")).get());
        // Replacing keeps the place in the order; the new id comes last.
        const QStringList order = copy.idsInOrder();
        QCOMPARE(order.indexOf(QStringLiteral("42")), 41); // one place up: "7" is gone
        QCOMPARE(order.last(), QStringLiteral("new"));
    }
};

OLVARIN_TEST(TestVaultItemMap)
#include "tst_vault_item_map.moc"
