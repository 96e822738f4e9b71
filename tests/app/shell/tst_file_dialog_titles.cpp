// Every file dialog of the application carries the catalogue's title and buttons, found through
// the real lookup from the main window, where the root view holds the language below the
// window's central widget, as in the running application.
#include "core/widgets/localization_scope.h"
#include "features/export/presentation/qt_export_save_dialog.h"
#include "features/import/presentation/qt_csv_file_source.h"
#include "features/import/presentation/qt_third_party_prompts.h"
#include "features/local_vault/presentation/qt_backup_dialogs.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "foundation/state/provider_container.h"
#include "support/await_task.h"
#include "support/feature_wiring.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>
#include <QtTest>

namespace {

// One value for each place that opens a file dialog. The test table names them, and choose() turns
// each into the real call.
enum class Chooser { ExportTarget, BackupTarget, RestoreSource, CsvFile, KeePassFile, Attachment };

// The main window of the application in small: the scope sits on the root view, the central
// widget, not on the window.
struct MainWindowWithScope
{
    explicit MainWindowWithScope(const QString &language)
    {
        // The window takes ownership of the root through setCentralWidget, and the page belongs to
        // the root, so neither is deleted here.
        root = new QWidget;
        scope = new LocalizationScope(root, language, {language});
        window.setCentralWidget(root);
        page = new QWidget(root);
        window.resize(800, 600);
        // Shown and activated because choosers that are given no widget have to find their window
        // by themselves.
        window.show();
        window.activateWindow();
    }
    QMainWindow window;
    QWidget *root;
    QWidget *page;
    LocalizationScope *scope;
};

// A copy of the dialog's texts, taken while it is open, since the dialog may be gone once the
// chooser has returned.
struct SeenDialog
{
    QString title;
    QString accept;
    QString reject;
    QString fileName;
    QString filter;
};

// Opens the chosen dialog through the class the application uses and reduces the answer to a path,
// or nothing when cancelled. The export, backup, restore and CSV cases pass no widget, so they
// depend on the lookup from the main window; the attachment and KeePass cases pass the page.
QCoro::Task<std::optional<QString>> choose(Chooser chooser, ProviderContainer &container, QWidget *page)
{
    switch (chooser) {
    case Chooser::ExportTarget: {
        // The object lives in the coroutine's frame, so it lasts until the awaited dialog has
        // closed.
        QtExportSaveDialog dialog;
        co_return co_await dialog.chooseTarget(QStringLiteral("export.json"));
    }
    case Chooser::BackupTarget: {
        QtBackupDialogs dialogs;
        co_return co_await dialogs.chooseBackupTarget();
    }
    case Chooser::RestoreSource: {
        QtBackupDialogs dialogs;
        co_return co_await dialogs.chooseRestoreSource();
    }
    case Chooser::CsvFile: {
        QtCsvFileSource source;
        const std::optional<PickedCsvFile> picked = co_await source.pickCsvFile();
        co_return picked ? std::optional<QString>(picked->path) : std::nullopt;
    }
    case Chooser::KeePassFile: {
        // A guarded pointer, which turns null if the page is deleted while the dialog is open.
        // This case alone reads its chooser from the container, which therefore needs the feature
        // wiring.
        const QPointer<QObject> context(page);
        co_return co_await container.read(thirdPartyPromptsProvider).pickKeePassFile(context);
    }
    case Chooser::Attachment: {
        DialogAttachmentFilePicker picker;
        co_return co_await picker.pickFile(page);
    }
    }
    // Reached only by a value outside the enumeration; each case above returns by itself.
    co_return std::nullopt;
}

} // namespace

// Lets the enumeration be a column of the test table. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Chooser)

class TestFileDialogTitles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fault this guards: from the main window, which holds no scope itself, the lookup
    // found none, and the dialogs showed Qt's generic titles.
    void theScopeIsFoundFromTheMainWindow()
    {
        MainWindowWithScope main(QStringLiteral("de"));
        QCOMPARE(LocalizationScope::find(&main.window), main.scope);
        // A dialog below the window must reach the same scope: up to the window, then down into
        // its central widget.
        auto *dialog = new QDialog(&main.window);
        QCOMPARE(LocalizationScope::find(dialog), main.scope);
        // This lookup takes no widget at all, yet must give the German catalogue of the window
        // above.
        QVERIFY(LocalizationScope::localizationsOfApplication());
        QCOMPARE(LocalizationScope::localizationsOfApplication()->catalogueLocale(), QStringLiteral("de"));
    }

    // The expected texts are written out instead of being read from the catalogue, so a lookup
    // that falls back to another language or to Qt's own titles fails.
    void everyFileDialogHasItsTitle_data()
    {
        QTest::addColumn<Chooser>("chooser");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("accept");
        QTest::addColumn<QString>("filter"); // the first one, for the format asked for
        QTest::newRow("export, de") << Chooser::ExportTarget << "de"
                                    << "Export speichern"
                                    << "Speichern"
                                    << "JSON-Dateien (*.json)";
        QTest::newRow("backup, fr") << Chooser::BackupTarget << "fr"
                                    << "Enregistrer la sauvegarde du coffre"
                                    << "Enregistrer"
                                    << "Sauvegardes du coffre (*.db)";
        QTest::newRow("restore, de") << Chooser::RestoreSource << "de"
                                     << "Tresor-Sicherung auswählen"
                                     << "Öffnen"
                                     << "Tresor-Sicherungen (*.db)";
        QTest::newRow("CSV, fr") << Chooser::CsvFile << "fr"
                                 << "Choisir un fichier CSV"
                                 << "Ouvrir"
                                 << "Fichiers CSV (*.csv)";
        QTest::newRow("KeePass, de") << Chooser::KeePassFile << "de"
                                     << "KeePass-Datenbank auswählen"
                                     << "Öffnen"
                                     << "KeePass-Datenbanken (*.kdbx)";
        QTest::newRow("attachment, pt") << Chooser::Attachment << "pt"
                                        << "Escolher um ficheiro para anexar"
                                        << "Abrir"
                                        << "Todos os ficheiros (*)";
        // Guards the choice between the two variants: Brazilian texts would say "Salvar" and
        // "arquivos" here.
        QTest::newRow("export, pt: Portuguese of Portugal") << Chooser::ExportTarget << "pt"
                                                            << "Guardar exportação"
                                                            << "Guardar"
                                                            << "Ficheiros JSON (*.json)";
    }
    void everyFileDialogHasItsTitle()
    {
        QFETCH(Chooser, chooser);
        QFETCH(QString, language);
        MainWindowWithScope main(language);
        ProviderContainer container(withFeatureWiring());
        std::optional<SeenDialog> seen;
        // The test waits inside awaitTask until the dialog closes, so a timer has to read and
        // cancel it from the event loop running meanwhile. It looks every 10 ms because the moment
        // of opening is unknown.
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(window);
                // Other top-level windows are passed over, as is a dialog not yet visible; the
                // next tick tries again.
                if (!dialog || !dialog->isVisible() || dialog->objectName() != QLatin1String("fileChoiceDialog"))
                    continue;
                // Read before the rejection. With no filter set, value(0) gives an empty text,
                // which fails the comparison instead of reading out of range.
                seen = SeenDialog{dialog->windowTitle(), dialog->labelText(QFileDialog::Accept),
                                  dialog->labelText(QFileDialog::Reject), dialog->labelText(QFileDialog::FileName),
                                  dialog->nameFilters().value(0)};
                // Stopped first, so that no later tick finds the closing dialog and overwrites
                // what was seen.
                answer.stop();
                dialog->reject();
                return;
            }
        });
        answer.start();
        // Blocks until the timer has rejected the dialog. For "backup, fr" the chooser opens the
        // save dialog, its French texts are stored, and the cancelled choice comes back as no
        // path.
        QCOMPARE(awaitTask(choose(chooser, container, main.page)), std::optional<QString>());
        // Has to pass before the fields are read, because reading an empty optional is undefined.
        QVERIFY(seen);
        QTEST(seen->title, "title");
        QTEST(seen->accept, "accept");
        QTEST(seen->filter, "filter");
        // The cancel button and the file name label are the same for each chooser, so they are
        // compared with the scope's catalogue and need no columns.
        const auto l = main.scope->localizations();
        QCOMPARE(seen->reject, l->commonCancel());
        QCOMPARE(seen->fileName, l->fileDialogFileName());
    }
};

OLVARIN_TEST(TestFileDialogTitles)
#include "tst_file_dialog_titles.moc"
