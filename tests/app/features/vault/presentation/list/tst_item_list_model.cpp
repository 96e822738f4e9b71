#include "features/vault/presentation/list/item_list_model.h"

#include "support/held_worker_runner.h"
#include "test_main/olvarin_test.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A long list is compared on a worker from this length on.
constexpr int kLong = 2000;

// "a b* c": items with ids a, b and c; a star gives the item a changed name. With `padding`,
// that many further items follow, the same in every list.
ItemListRows rowsOf(const QString &words, int padding = 0)
{
    VaultPageView view;
    view.status = VaultPageView::Status::Loaded;
    QStringList ids = words.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < padding; ++i)
        ids << QStringLiteral("pad%1").arg(i);
    QList<VaultItemShell> shells;
    for (const QString &word : std::as_const(ids)) {
        VaultItemShell shell;
        shell.id = QString(word).remove(u'*');
        shell.name = word.endsWith(u'*') ? shell.id + QStringLiteral(" edited") : shell.id;
        shells << shell;
    }
    view.filteredShells = shells;
    return ItemListRows(view, true);
}

QStringList namesIn(const ItemListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.entry(row).shell->name;
    return names;
}

QStringList namesIn(const ItemListRows &rows)
{
    QStringList names;
    for (qsizetype row = 0; row < rows.size(); ++row)
        names << rows.at(row).shell->name;
    return names;
}

// What a view knows of the model: the rows as the model announced them, one step at a time.
class AnnouncedRows
{
public:
    explicit AnnouncedRows(ItemListModel &model) : m_model(model), m_names(namesIn(model))
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this](auto, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_names.insert(row, m_model.entry(row).shell->name);
            ++steps;
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context, [this](auto, int first, int last) {
            m_names.remove(first, last - first + 1);
            ++steps;
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 m_names[row] = m_model.entry(row).shell->name;
                                 changedRows << row;
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] {
            m_names = namesIn(m_model);
            ++resets;
        });
    }
    const QStringList &names() const { return m_names; }
    int steps = 0;
    int resets = 0;
    QList<int> changedRows;

private:
    QObject m_context;
    ItemListModel &m_model;
    QStringList m_names;
};

} // namespace

class TestItemListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whether compared here or on a worker, a new list changes the rows step by step: a view
    // that follows the steps ends with the new list, rows that stay keep their identity (their
    // persistent indexes follow them) and only those that look different are announced as
    // changed.
    void changesKeepTheRowsThatStay_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("changedRows");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("keptRows");
        QTest::newRow("changed in place") << "a b c"
                                          << "a b* c" << 1 << 0 << 3;
        QTest::newRow("two leave, one comes") << "a b c d e"
                                              << "a c x e" << 0 << 3 << 3;
        QTest::newRow("narrowed") << "a b c d"
                                  << "b" << 0 << 2 << 1;
        QTest::newRow("widened and changed") << "b"
                                             << "a b* c d" << 1 << 2 << 1;
        QTest::newRow("order changed") << "a b c d"
                                       << "a c b d" << 0 << 2 << 2;
        QTest::newRow("all replaced") << "a b"
                                      << "c d" << 0 << 2 << 0;
        QString every;
        QString everyOther;
        for (int i = 0; i < 80; ++i) {
            every += QStringLiteral("i%1 ").arg(i);
            if (i % 2 == 0)
                everyOther += QStringLiteral("i%1 ").arg(i);
        }
        // Forty scattered ranges cost more than replacing the middle at once.
        QTest::newRow("scattered") << every << everyOther << 0 << 2 << 1;
    }
    void changesKeepTheRowsThatStay()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, changedRows);
        QFETCH(int, steps);
        QFETCH(int, keptRows);
        for (const bool onWorker : {false, true}) {
            const int padding = onWorker ? kLong : 0;
            HeldWorkerRunner runner;
            ItemListModel model;
            model.setWorkers(&runner);
            model.setEntries(rowsOf(from, padding));
            QList<std::pair<QString, QPersistentModelIndex>> kept;
            for (int row = 0; row < model.rowCount(); ++row)
                kept.append({model.entry(row).shell->id, QPersistentModelIndex(model.index(row))});
            AnnouncedRows announced(model);
            const ItemListRows next = rowsOf(to, padding);
            model.setEntries(next);
            QCOMPARE(runner.started(), onWorker ? 1 : 0);
            runner.runAll();
            QTRY_VERIFY(!model.isPlanning());
            QCOMPARE(namesIn(model), namesIn(next));
            QCOMPARE(announced.names(), namesIn(next));
            QCOMPARE(announced.resets, 0);
            QCOMPARE(announced.changedRows.size(), changedRows);
            QCOMPARE(announced.steps, steps);
            int stayed = 0;
            for (const auto &[id, index] : std::as_const(kept)) {
                if (!index.isValid())
                    continue;
                QCOMPARE(model.entry(index.row()).shell->id, id);
                ++stayed;
            }
            QCOMPARE(stayed, keptRows + padding);
        }
    }

    // A long list waits for its comparison on the worker; until then the rows stay as they
    // were and nothing is announced, so the UI thread makes no row of either list.
    void longListIsComparedOnAWorker()
    {
        HeldWorkerRunner runner;
        ItemListModel model;
        model.setWorkers(&runner);
        model.setEntries(rowsOf(QStringLiteral("a b c"), kLong));
        QCOMPARE(runner.started(), 0); // a first list has nothing to compare
        AnnouncedRows announced(model);
        const ItemListRows next = rowsOf(QStringLiteral("x a b* c"), kLong);
        model.setEntries(next);
        QCOMPARE(runner.heldCount(), 1);
        QVERIFY(model.isPlanning());
        QCOMPARE(model.rowCount(), 3 + kLong);
        QCOMPARE(model.entry(1).shell->name, QStringLiteral("b"));
        QCOMPARE(announced.steps + announced.resets + announced.changedRows.size(), 0);
        runner.runHeld();
        QTRY_VERIFY(!model.isPlanning());
        QCOMPARE(namesIn(model), namesIn(next));
        QCOMPARE(announced.steps, 1);
        QCOMPARE(announced.changedRows, QList<int>{2});
        QCOMPARE(announced.resets, 0);
    }

    // Lists given while a long one is compared: only the newest is shown, and a comparison
    // made for an older list or older rows is thrown away.
    void onlyTheNewestListIsShown_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("comparisons");
        QTest::newRow("another long list") << "long" << 2;
        QTest::newRow("a list replacing all rows") << "reset" << 1;
        QTest::newRow("an empty list") << "empty" << 1;
    }
    void onlyTheNewestListIsShown()
    {
        QFETCH(QString, then);
        QFETCH(int, comparisons);
        HeldWorkerRunner runner;
        ItemListModel model;
        model.setWorkers(&runner);
        model.setEntries(rowsOf(QStringLiteral("a b c"), kLong));
        AnnouncedRows announced(model);
        model.setEntries(rowsOf(QStringLiteral("x a b c"), kLong));
        QCOMPARE(runner.heldCount(), 1);
        ItemListRows newest;
        if (then == QLatin1String("long")) {
            newest = rowsOf(QStringLiteral("y a c"), kLong);
            model.setEntries(newest);
        } else if (then == QLatin1String("reset")) {
            newest = rowsOf(QStringLiteral("r s"), kLong);
            model.resetEntries(newest);
        } else {
            model.setEntries(newest);
        }
        QCOMPARE(runner.heldCount(), 1); // one comparison at a time
        runner.runHeld();
        // The stale comparison is not applied; a newer long list is compared again.
        QTRY_COMPARE(runner.started(), comparisons);
        runner.runAll();
        QTRY_VERIFY(!model.isPlanning());
        QCOMPARE(namesIn(model), namesIn(newest));
        QCOMPARE(announced.names(), namesIn(newest));
        QCOMPARE(announced.resets, then == QLatin1String("reset") || then == QLatin1String("empty") ? 1 : 0);
        QVERIFY(!announced.names().contains(QStringLiteral("x")));
    }
};

OLVARIN_TEST(TestItemListModel)
#include "tst_item_list_model.moc"
