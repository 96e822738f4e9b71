/*
 * Takes the settings page's export from the press of a row to the written file, and also checks
 * the gathering of items on its own. ExportFixture opens the page over four items in different
 * states. A pressed row leads to a security warning and then to the save dialog, and the run ends
 * in a snack bar or, if the user backs out, in silence. The tests answer both dialogs and then
 * look at the message, the file and whether the rows are free again. Two tests skip the page's
 * controls and await the gathered items directly.
 */
#include "settings_test_env.h"

#include "features/export/domain/vault_export_items.h"
#include "features/settings/presentation/export_section.h"
#include "features/settings/presentation/settings_widgets.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QLabel>

namespace {

VaultItem login(const QString &id, const QString &name)
{
    return importTestLogin(id, name, QStringLiteral("user-") + id, QStringLiteral("https://") + id + ".example");
}

// "a" and the trashed "t" decrypted already, "b" decryptable on demand, "x" not decryptable.
struct ExportFixture
{
    ExportFixture(const QString &mode = QStringLiteral("server"))
        : env(mode, {login("a", "Alpha"), trashed()}, {login("b", "Beta"), login("x", "Broken")})
    {
        // Taken out before the page opens, so decrypting "x" fails from the start.
        env.repo->decryptable.remove("x");
        page = env.open();
        section = page->findChild<ExportSection *>();
    }
    // The deletion date is what makes this item trashed. It is decrypted like "a", yet must stay
    // out of the export.
    static VaultItem trashed()
    {
        VaultItem item = login("t", "Trashed");
        item.deletedDate = QDateTime::fromSecsSinceEpoch(2000);
        return item;
    }
    SettingsLinkRow *row(bool csv) { return csv ? section->csvRow() : section->jsonRow(); }

    SettingsTestEnv env;
    // Both point into the page that env opened; the fixture does not delete them.
    SettingsPage *page = nullptr;
    ExportSection *section = nullptr;
};

} // namespace

class TestSettingsExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confirmedExportDecryptsAllAndWritesAPrivateFile_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::newRow("csv") << true;
        QTest::newRow("json") << false;
    }
    void confirmedExportDecryptsAllAndWritesAPrivateFile()
    {
        QFETCH(bool, csv);
        ExportFixture f;
        const QString path = f.env.dataHome.filePath(csv ? "out.csv" : "out.json");
        f.env.saveDialog->target = path;
        bool busyWhileAsking = false;
        // Sampled while the save dialog is asking. Both rows have to be busy, whichever was
        // pressed, and the flag stays false if the dialog is never reached.
        f.env.saveDialog->onAsk = [&] { busyWhileAsking = f.row(true)->isBusy() && f.row(false)->isBusy(); };
        QCOMPARE(f.row(csv)->title(),
                 csv ? QStringLiteral("Export CSV (Bitwarden-compatible)") : QStringLiteral("Export JSON"));
        f.row(csv)->press();
        QDialog *warning = f.env.dialog("Security warning");
        QVERIFY(warning);
        QCOMPARE(warning->findChild<QPushButton *>("confirm")->text(), QStringLiteral("Export anyway"));
        QVERIFY(warning->findChild<QLabel *>("dialogText")->text().startsWith("The exported file will contain"));
        warning->findChild<QPushButton *>("confirm")->click();

        // Of the four items, "a" and "b" are written and "x" is counted as failed. The trashed "t"
        // appears in neither number.
        QCOMPARE(f.env.snack(), "Exported to " + path + "\n2 items exported\n1 item could not be decrypted");
        QVERIFY(busyWhileAsking);
        QCOMPARE(f.env.saveDialog->proposed,
                 csv ? QStringLiteral("olvarin_export.csv") : QStringLiteral("olvarin_export.json"));
        QFile file(path);
        // The file holds decrypted items, so group and others may have neither read nor write
        // permission.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.contains("Alpha"));
        QVERIFY(content.contains("Beta"));
        QVERIFY(!content.contains("Trashed"));
        QVERIFY(!content.contains("Broken"));
        QVERIFY(!f.section->isExporting());
        QVERIFY(!f.row(true)->isBusy() && !f.row(false)->isBusy());
    }

    // The column is the answer to the warning. With true the run goes on to the save dialog, which
    // counts as cancelled because no target is set.
    void declinedOrCancelledExportsSayNothing_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("warning cancelled") << false;
        QTest::newRow("save dialog cancelled") << true;
    }
    void declinedOrCancelledExportsSayNothing()
    {
        QFETCH(bool, confirm);
        ExportFixture f;
        f.row(true)->press();
        QVERIFY(f.env.answer("Security warning", confirm));
        QCOMPARE(f.env.snack(300), QString());
        // The proposed file name shows how far the run got: still empty after a declined warning,
        // filled in once the save dialog was asked.
        QCOMPARE(f.env.saveDialog->proposed.isEmpty(), !confirm);
        QTRY_VERIFY(!f.section->isExporting());
        QVERIFY(!f.row(true)->isBusy() && !f.row(false)->isBusy());
        QCOMPARE(f.row(true)->subtitle(), QString());
    }

    void aFailedWriteShowsTheError()
    {
        ExportFixture f;
        // The folder is never created, so the file cannot be opened for writing.
        f.env.saveDialog->target = f.env.dataHome.filePath("missing-dir/out.csv");
        f.row(true)->press();
        QVERIFY(f.env.answer("Security warning", true));
        QVERIFY(f.env.snack().startsWith("Export failed: "));
        QVERIFY(f.env.root.findChild<SnackBar *>()->isError());
        QVERIFY(!f.section->isExporting());
    }

    // The item goes into the local store and comes back through the same container, with no
    // settings page involved.
    void localVaultModeExportsTheLocalVault()
    {
        LocalImportEnv local;
        awaitTask(local.store().store(login(QString(), "Local one")));
        const VaultExportItems items = awaitTask(activeVaultItemsForExport(*local.container));
        QCOMPARE(items.items.size(), 1);
        QCOMPARE(items.items.first().name, QStringLiteral("Local one"));
        QCOMPARE(items.undecryptable, 0);
    }

    void decryptionProgressCountsTheWholeList()
    {
        ExportFixture f;
        QList<std::pair<int, int>> progress;
        // The first report, 2 of 4, covers "a" and "t", which need no work. The failing "x" still
        // moves the count on, so it reaches 4 of 4.
        const VaultExportItems items = awaitTask(activeVaultItemsForExport(
            *f.env.container, [&](int done, int total) { progress << std::pair(done, total); }));
        // Two of four were decrypted before; "b" and "x" follow.
        QCOMPARE(progress, (QList<std::pair<int, int>>{{2, 4}, {3, 4}, {4, 4}}));
        // The total above includes the trashed item, but the result does not: "a" and "b" remain.
        // The two decrypt calls are for "b" and "x", so nothing already decrypted is decrypted
        // again.
        QCOMPARE(items.items.size(), 2);
        QCOMPARE(items.undecryptable, 1);
        QCOMPARE(f.env.repo->decryptCalls, 2);
    }
};

OLVARIN_TEST(TestSettingsExport)
#include "tst_settings_export.moc"
