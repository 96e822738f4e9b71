#include "features/vault/presentation/folder_tree.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// "name[id]{children}" for a compact comparison of whole trees.
QString dump(const QList<FolderNode> &nodes)
{
    QStringList parts;
    for (const FolderNode &n : nodes) {
        QString s = n.name + QLatin1Char('[') + n.id.value_or(QStringLiteral("-"));
        if (n.organizationId)
            s += QLatin1Char('@') + *n.organizationId;
        s += QLatin1Char(']');
        if (!n.children.isEmpty())
            s += QLatin1Char('{') + dump(n.children) + QLatin1Char('}');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestFolderTree : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderTree_data()
    {
        QTest::addColumn<QList<VaultFolder>>("folders");
        QTest::addColumn<QString>("tree");
        QTest::newRow("parent and child")
            << QList<VaultFolder>{{"2", "Work/Servers"}, {"1", "Work"}} << "Work[1]{Servers[2]}";
        QTest::newRow("child alone makes a bare root")
            << QList<VaultFolder>{{"2", "Work/Servers"}} << "Work[-]{Servers[2]}";
        // "A / B" sorts before "A/B", so the later one owns the shared node.
        QTest::newRow("spaces around the slash share a node")
            << QList<VaultFolder>{{"x", "A/B"}, {"y", "A / B"}} << "A[-]{B[x]}";
        QTest::newRow("empty segments dropped") << QList<VaultFolder>{{"1", "A//B"}} << "A[-]{B[1]}";
        QTest::newRow("nothing left") << QList<VaultFolder>{{"1", "/"}, {"2", " / "}, {"3", "Z"}} << "Z[3]";
        QTest::newRow("plain character order")
            << QList<VaultFolder>{{"1", "b"}, {"2", "A"}, {"3", "a"}} << "A[2],a[3],b[1]";
    }
    void folderTree()
    {
        QFETCH(QList<VaultFolder>, folders);
        QFETCH(QString, tree);
        QCOMPARE(dump(buildFolderTree(folders)), tree);
    }

    void pathsAreTrimmed()
    {
        const QList<FolderNode> roots = buildFolderTree({{"1", " Work / Servers "}});
        QCOMPARE(roots.first().children.first().path, QStringLiteral("Work/Servers"));
    }

    void collectionTreeCarriesOrganisations()
    {
        const QList<FolderNode> roots = buildCollectionTree({{"c1", "Eng/Ops", "org1"}, {"c2", "Eng", "org2"}});
        QCOMPARE(dump(roots), QStringLiteral("Eng[c2@org2]{Ops[c1@org1]}"));
    }

    void expandAncestors_data()
    {
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QStringList>("expanded");
        QTest::newRow("deep folder") << "3" << QStringList{"A", "A/B"};
        QTest::newRow("root folder expands nothing") << "1" << QStringList{};
        QTest::newRow("unknown id") << "9" << QStringList{};
        QTest::newRow("empty id") << "" << QStringList{};
    }
    void expandAncestors()
    {
        QFETCH(QString, folderId);
        QFETCH(QStringList, expanded);
        QSet<QString> paths;
        ::expandAncestors(folderId, {{"1", "A"}, {"3", "A / B/C"}}, paths);
        QCOMPARE(paths, QSet<QString>(expanded.begin(), expanded.end()));
    }
};

OLVARIN_TEST_GUILESS(TestFolderTree)
#include "tst_folder_tree.moc"
