/*
 * Takes the CSV import page through picking a file, showing the preview or an error, running the
 * import and reporting the outcome in a snack bar. The page fixture writes real files to a
 * temporary directory and queues them for a scripted picker, and its overrides go into a server or
 * local import environment. Tests call the page's coroutines directly and wait for them, then
 * compare its state, its visible labels and what the vault received. The fixture has to exist
 * before the environment, which takes its overrides.
 */
#include "../import_test_env.h"

#include "core/widgets/snack_bar.h"
#include "features/import/data/csv_file_source.h"
#include "features/import/presentation/csv_import_page.h"
#include "foundation/worker/worker_runner.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Hands the page the files a test wrote, in order; nothing when the list is empty (cancelled).
class ScriptedCsvFiles : public CsvFileSource
{
public:
    // Each pick takes one entry off the front, so a second pick without a new file acts as a
    // cancelled dialog.
    QList<PickedCsvFile> files;
    QCoro::Task<std::optional<PickedCsvFile>> pickCsvFile() override
    {
        if (files.isEmpty())
            co_return std::nullopt;
        co_return files.takeFirst();
    }
};

// Combines a UTF-8 byte order mark, CRLF line ends, non-ASCII names and a password with outer
// spaces. The last hex escape ends at the "n" of "name" because "n" is not a hex digit; a header
// starting with a letter from a to f would be swallowed by the escape.
const QByteArray kChromeFile = "\xEF\xBB\xBFname,url,username,password\r\n"
                               "Café,https://cafe.example,ann,  pw with spaces  \r\n"
                               "Bäckerei,https://b.example,bob,pw\r\n";

// An English window to open the page over, the scripted files and the worker that runs at once.
struct PageFixture
{
    // Shared with the provider override, so files queued after the container was built still reach
    // the page.
    std::shared_ptr<ScriptedCsvFiles> files = std::make_shared<ScriptedCsvFiles>();
    QTemporaryDir dir;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();

    PageFixture()
    {
        // Has to be in place before a page opens, since the tests compare English texts.
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(900, 700);
        root->show();
    }
    std::vector<Override> overrides() const
    {
        return {csvFileSourceProvider.overrideWithValue(files),
                workerRunnerProvider.overrideWithValue(std::make_shared<CountingWorkerRunner>())};
    }
    // The file is closed before it is queued, so its bytes are on disk when the page reads it. A
    // second file of the same name overwrites the first, so let the page read one before queuing
    // the next.
    void pickNext(const QByteArray &bytes, const QString &name = QStringLiteral("passwords.csv"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        files->files << PickedCsvFile{name, path};
    }
    // The last bar is the newest, which matters when a test imports twice and the first bar may
    // still be there.
    QString snack() const
    {
        const QList<SnackBar *> bars = root->findChildren<SnackBar *>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    // Call this once a bar has been shown, because last() needs a list that is not empty.
    bool snackIsError() const { return root->findChildren<SnackBar *>().last()->isError(); }
};

// A hidden label gives an empty string just like a missing one, so comparing with an empty string
// also proves that nothing is displayed.
QString textOf(const QWidget *page, const char *name)
{
    const auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
    return label && label->isVisibleTo(page) ? label->text() : QString();
}

QPushButton *button(const QWidget *page, const char *name)
{
    return page->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Waits for the page's own coroutine instead of clicking the button, so parsing has finished when
// this returns.
void pick(CsvImportPage *page)
{
    awaitTask(page->pickAndParse());
}

} // namespace

class TestCsvImportPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancellingLeavesThePageEmpty()
    {
        PageFixture f;
        ServerImportEnv env({}, {}, true, f.overrides());
        auto *page = CsvImportPage::open(f.root.get(), *env.container);
        // The first pick must fail, so that the cancelled second pick has an error and a file name
        // to clear.
        f.pickNext("name,password\nx,y");
        pick(page);
        QVERIFY(page->state().error);
        pick(page); // the list is empty now: cancelled
        QVERIFY(!page->state().error && !page->state().result && !page->state().fileName);
        QCOMPARE(textOf(page, "error"), QString());
        QVERIFY(!page->findChild<QWidget *>("result")->isVisibleTo(page));
    }

    void errorsOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QByteArray("name,password\nx,y")
                                 << "Unrecognized CSV format. Supported: Chrome, Edge, Firefox, Safari, LastPass, "
                                    "Bitwarden and Olvarin.";
        // The timePasswordChanged column is enough to recognise the format, so the error names the
        // missing url column instead of calling the file unknown.
        QTest::newRow("missing column") << QByteArray("username,password,timePasswordChanged\nx,y,1")
                                        << "Invalid CSV: csv_missing_column_url";
        // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so decoding
        // fails before any format is looked for.
        QTest::newRow("not UTF-8") << QByteArray("name,url,password\n\xC3\x28,x,y") << "Could not read the file.";
    }
    void errorsOfTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        PageFixture f;
        ServerImportEnv env({}, {}, true, f.overrides());
        auto *page = CsvImportPage::open(f.root.get(), *env.container);
        f.pickNext(bytes, QStringLiteral("bad.csv"));
        pick(page);
        QCOMPARE(textOf(page, "error"), error);
        // The name of the rejected file stays on the page next to the error, while no result is
        // kept.
        QCOMPARE(textOf(page, "fileName"), QStringLiteral("bad.csv"));
        QVERIFY(!page->state().result);
        QVERIFY(!page->findChild<QWidget *>("result")->isVisibleTo(page));
    }

    void importingTheSameFileTwiceIntoTheLocalVault()
    {
        PageFixture f;
        LocalImportEnv env(true, f.overrides());
        auto *page = CsvImportPage::open(f.root.get(), *env.container);
        f.pickNext(kChromeFile);
        pick(page);
        QCOMPARE(textOf(page, "detectedFormatText"), QStringLiteral("Detected format: Chrome / Edge / Brave"));
        QCOMPARE(textOf(page, "preview"), QStringLiteral("2 items ready to import. Skipped invalid rows: 0."));
        QVERIFY(button(page, "import")->isEnabled());
        // The pointer clears itself when the page is deleted. The check below polls for that,
        // since the deletion may follow after runImport has returned.
        QPointer<CsvImportPage> first(page);
        awaitTask(page->runImport());
        QCOMPARE(f.snack(), QStringLiteral("Imported 2 items. Skipped duplicates: 0, invalid rows: 0."));
        QTRY_VERIFY(!first);

        const QList<VaultItem> stored = env.loaded().items;
        QCOMPARE(stored.size(), 2);
        // Searched by name, so the check does not depend on the order in which the vault lists its
        // items.
        const auto cafe = std::find_if(stored.begin(), stored.end(),
                                       [](const VaultItem &i) { return i.name == u"Café"; });
        QVERIFY(cafe != stored.end());
        // The outer spaces belong to the password and must survive parsing, since a trimmed
        // password would no longer work.
        QCOMPARE(cafe->login->password, std::optional<QString>(QStringLiteral("  pw with spaces  ")));

        // The first page is gone after its successful import, so the same file goes through a
        // fresh one. Both rows now match stored items and the total stays at 2.
        page = CsvImportPage::open(f.root.get(), *env.container);
        f.pickNext(kChromeFile);
        pick(page);
        awaitTask(page->runImport());
        QCOMPARE(f.snack(), QStringLiteral("Imported 0 items. Skipped duplicates: 2, invalid rows: 0."));
        QCOMPARE(env.loaded().totalCount, 2);
    }

    // Parsing works without a loaded vault, and the refusal comes when the import starts. The
    // parsed result stays and busy is cleared, so the import can be run again without picking the
    // file anew.
    void aLockedVaultSavesNothing()
    {
        PageFixture f;
        ServerImportEnv env({}, {}, false, f.overrides());
        auto *page = CsvImportPage::open(f.root.get(), *env.container);
        f.pickNext(kChromeFile);
        pick(page);
        awaitTask(page->runImport());
        QCOMPARE(f.snack(), QStringLiteral("Unlock the vault before importing."));
        QVERIFY(env.repo->created.isEmpty());
        QVERIFY(page->state().result);
        QVERIFY(!page->state().busy);
    }

    void aFailedImportKeepsThePageAndItsResult()
    {
        PageFixture f;
        ServerImportEnv env({}, {}, true, f.overrides());
        // The vault itself is loaded here, so the import gets as far as the repository before it
        // fails. The code must reach the user as a readable sentence, not as its raw text.
        env.repo->failWith = QStringLiteral("vault_not_loaded");
        // Guarded, so that a page closed by mistake shows up as a failed check below and not as
        // access to a deleted object.
        QPointer<CsvImportPage> page = CsvImportPage::open(f.root.get(), *env.container);
        f.pickNext(kChromeFile);
        pick(page);
        awaitTask(page->runImport());
        QCOMPARE(f.snack(), QStringLiteral("Import failed: The vault is not loaded yet. Sync and try again."));
        QVERIFY(f.snackIsError());
        QVERIFY(page && page->isVisible());
        QVERIFY(page->state().result);
        QVERIFY(!page->state().busy);
        QVERIFY(button(page, "import")->isEnabled());
        QVERIFY(!page->findChild<QProgressBar *>("progress")->isVisibleTo(page));
    }

    void onlySkippedRowsDisableTheImport()
    {
        PageFixture f;
        ServerImportEnv env({}, {}, true, f.overrides());
        auto *page = CsvImportPage::open(f.root.get(), *env.container);
        // The one login row has an empty name and is skipped. The file is still recognised, so the
        // page shows a preview with 0 items, not an error.
        f.pickNext("type,name,login_username\nlogin,,someone\n");
        pick(page);
        QCOMPARE(textOf(page, "preview"), QStringLiteral("0 items ready to import. Skipped invalid rows: 1."));
        QCOMPARE(textOf(page, "detectedFormatText"), QStringLiteral("Detected format: Bitwarden / Olvarin"));
        QVERIFY(!button(page, "import")->isEnabled());
    }

    void everyControlHasAnAccessibleName()
    {
        PageFixture f;
        ServerImportEnv env({}, {}, true, f.overrides());
        auto *page = CsvImportPage::open(f.root.get(), *env.container);
        // A file is parsed first, so that the controls are checked with a result on the page. The
        // search covers hidden buttons too, and a failure prints the object name of the button
        // concerned.
        f.pickNext(kChromeFile);
        pick(page);
        for (const QAbstractButton *control : page->findChildren<QAbstractButton *>())
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        QCOMPARE(button(page, "pickFile")->accessibleName(), QStringLiteral("Choose CSV file"));
    }
};

OLVARIN_TEST(TestCsvImportPage)
#include "tst_csv_import_page.moc"
