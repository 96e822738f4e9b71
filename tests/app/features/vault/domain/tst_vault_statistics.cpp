/*
 * Builds loaded vault states by hand, runs statisticsOf over them with a fixed clock and compares
 * the counted figures. Item, folder, tag and date counts come from the shells, while the figures
 * on notes, codes, addresses and attachments need full items added to the state. Every test makes
 * its own state, so the tests can run in any order.
 */
#include "features/vault/domain/vault_statistics.h"
#include "features/server_vault/domain/server_vault_state_statistics.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// With a fixed clock the day limits below fall on exact milliseconds, and the results don't depend
// on when the tests run.
const QDateTime now(QDate(2026, 6, 1), QTime(12, 0, 0, 500), Qt::UTC);

// The id doubles as the name, and a shell given no revision counts as changed at `now`. The type
// keeps its default, which decryptedFiguresAndTrash expects to be counted as Login.
VaultItemShell datedShell(const QString &id, std::optional<QString> folder = {}, QDateTime revision = now)
{
    VaultItemShell s;
    s.id = id;
    s.name = id;
    s.folderId = folder;
    s.revisionDate = revision;
    return s;
}

} // namespace

class TestVaultStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void empty()
    {
        // With no items there is nothing to work the progress out from, so 0.5 can reach the
        // result only by being carried over from the state.
        const ServerVaultStateLoaded state =
            ServerVaultStateLoaded({}, {}, {}, false, 0, nullptr).copyWith({.decryptProgress = 0.5});
        const VaultStatistics s = statisticsOf(state, now);
        QCOMPARE(s.totalActive, 0);
        QVERIFY(s.byType.isEmpty());
        QVERIFY(s.topFolders.isEmpty());
        QCOMPARE(s.decryptProgress, 0.5);
    }

    void recentChangesAreStrictlyLater()
    {
        // An item exactly 7 days old misses the 7-day count but is in the 30-day one, one a
        // millisecond younger is in both, and one exactly 90 days old is in none: 1, 2 and 2.
        const QList<VaultItemShell> shells{
            datedShell("exactly7", {}, now.addSecs(-7 * 86400)),
            datedShell("justUnder7", {}, now.addSecs(-7 * 86400).addMSecs(1)),
            datedShell("exactly90", {}, now.addSecs(-90 * 86400)),
        };
        const VaultStatistics s = statisticsOf(ServerVaultStateLoaded(shells, {}, {}, false, 0, nullptr), now);
        QCOMPARE(s.modified7d, 1);
        QCOMPARE(s.modified30d, 2);
        QCOMPARE(s.modified90d, 2);
    }

    void topFoldersAndTags()
    {
        // Folder k gets k+1 items, except that "f0" and "f1" tie at 1 item and "f1" comes first.
        QList<VaultItemShell> shells;
        shells.append(datedShell("first", QString("f1")));
        for (int k = 0; k < 12; ++k)
            for (int i = 0; i < (k == 1 ? 0 : qMax(k, 1)); ++i)
                shells.append(datedShell(QStringLiteral("f%1-%2").arg(k).arg(i), QStringLiteral("f%1").arg(k)));
        // No VaultFolder has this id, so its figure is shown under the id itself, and folderCount
        // stays at the 12 listed folders.
        shells.append(datedShell("unknown-folder", QString("ghost")));
        // A tag repeated on one item counts each time: t gives 2 and u gives 1, from two distinct
        // tags.
        shells[0].tags = {"t", "t", "u"};
        QList<VaultFolder> folders;
        for (int k = 0; k < 12; ++k)
            folders.append({QStringLiteral("f%1").arg(k), QStringLiteral("Folder %1").arg(k)});
        // Thirteen folder ids hold items, and the list stops at ten: f11 with 11 items down to f2
        // with 2. The three ids with one item each drop out.
        const VaultStatistics s = statisticsOf(ServerVaultStateLoaded(shells, folders, {}, false, 0, nullptr), now);
        QCOMPARE(s.topFolders.size(), 10);
        QCOMPARE(s.topFolders.first(), (FolderStat{"Folder 11", 11}));
        QCOMPARE(s.topFolders.at(8), (FolderStat{"Folder 3", 3}));
        QCOMPARE(s.topFolders.at(9), (FolderStat{"Folder 2", 2}));
        QCOMPARE(s.folderCount, 12);
        // Ties keep first occurrence: f1, f0 and ghost have one item each, in that order of appearance.
        const VaultStatistics few = statisticsOf(
            ServerVaultStateLoaded({shells[0], shells[1], shells.last()}, folders, {}, false, 0, nullptr), now);
        QCOMPARE(few.topFolders, (QList<FolderStat>{{"Folder 1", 1}, {"Folder 0", 1}, {"ghost", 1}}));
        QCOMPARE(s.topTags, (QList<TagStat>{{"t", 2}, {"u", 1}}));
        QCOMPARE(s.distinctTagCount, 2);
    }

    void decryptedFiguresAndTrash()
    {
        VaultItemShell login = datedShell("l");
        login.hasPassword = true;
        login.organizationId = "o";
        login.collectionIds = {"c", "c2"};
        VaultItemShell login2 = datedShell("l2");
        login2.organizationId = "o";
        login2.collectionIds = {"c"};
        // A deleted item counts as trash alone: its favorite mark and its folder leave the active
        // figures unchanged.
        VaultItemShell trashed = datedShell("t", QString("f"));
        trashed.favorite = true;
        trashed.deletedDate = now;
        ServerVaultStateLoaded state({login, login2, trashed}, {}, {}, false, 0, nullptr);

        VaultItem item;
        item.id = "l";
        item.notes = "  ";
        // A code made of spaces counts as no code, and blank notes as no notes, but a list holding
        // one empty address still counts as having an address.
        item.login = LoginDetails{.totp = QString("   "), .uris = {""}};
        item.attachments = {AttachmentItem{.id = "a", .size = 10}, AttachmentItem{.id = "b", .size = 5}};
        VaultItem trashedItem;
        trashedItem.id = "t";
        trashedItem.notes = "note";
        trashedItem.deletedDate = now;
        // withFullItem returns a new state, so the result must be assigned back. The note on the
        // deleted item must not show up in itemsWithNotes.
        state = state.withFullItem(item).withFullItem(trashedItem);

        const VaultStatistics s = statisticsOf(state, now);
        QCOMPARE(s.totalActive, 2);
        QCOMPARE(s.totalTrash, 1);
        QCOMPARE(s.favorites, 0);
        QCOMPARE(s.byType, (QList<QPair<CipherType, int>>{{CipherType::Login, 2}}));
        QCOMPARE(s.itemsWithoutFolder, 2);
        QCOMPARE(s.organizationCount, 1);
        QCOMPARE(s.collectionCount, 2);
        QCOMPARE(s.loginCount, 2);
        // The full item has no password, so this 1 comes from the shell's hasPassword.
        QCOMPARE(s.loginsWithPassword, 1);
        QCOMPARE(s.loginsWithTotp, 0);
        QCOMPARE(s.loginsWithUri, 1);
        QCOMPARE(s.itemsWithNotes, 0);
        QCOMPARE(s.itemsWithAttachments, 1);
        QCOMPARE(s.attachmentCount, 2);
        QCOMPARE(s.attachmentBytes, 15);
    }
};

OLVARIN_TEST_GUILESS(TestVaultStatistics)
#include "tst_vault_statistics.moc"
