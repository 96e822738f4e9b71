/*
 * Drives the confirmation and file dialogs whose callers await them as coroutines. A test calls
 * the awaiting function, which returns a task with the dialog already open, finds that dialog,
 * ends it, and then awaits the task for the answer. Two of the tests take the ending from their
 * data rows, including the parent's deletion before or after an answer. The third keeps the file
 * dialog open to compare its filters, buttons, listing and texts with one language's catalogue,
 * then rejects it. QPointers watch parents and dialogs, since either may be deleted while the test
 * still refers to it.
 */
#include "core/l10n/locale_format.h"
#include "core/l10n/mime_comment.h"
#include "core/theme/app_theme.h"
#include "core/widgets/awaited_file_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/svg_icon.h"
#include "support/await_task.h"
#include "support/dialog_driver.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The same picture: an icon compared with the glyph it should show, drawn at one size.
bool samePicture(const QIcon &icon, const QString &glyph, const QColor &color)
{
    const QSize size(16, 16);
    // QIcon has no comparison by content, so both icons are rendered and their pixels compared.
    // Glyph and colour must both match.
    return icon.pixmap(size).toImage() == SvgIcon::icon(glyph, color).pixmap(size).toImage();
}

// How a test ends the dialog it is shown.
enum class Ending {
    Accept,          // the confirming button, or a chosen file
    Cancel,          // the cancel button, or the file dialog's own rejection
    Escape,          // the Escape key
    ParentGone,      // the window under it goes while it is open (a lock replaces the page)
    AcceptParentGone // answered, and the window goes before the caller resumes
};

// Qt's English words in its file dialog (as its source has them, without accelerators) and the
// catalogue's texts for them in one language: a word of the first list that is not in the
// second is English left on the screen.
QStringList englishFileDialogTexts(const AppLocalizations &l)
{
    QStringList texts{
        l.fileDialogBack(),          l.fileDialogForward(),    l.fileDialogParentFolder(), l.fileDialogCreateFolder(),
        l.fileDialogNewFolderName(), l.fileDialogListView(),   l.fileDialogDetailView(),   l.fileDialogPlaces(),
        l.fileDialogFiles(),         l.fileDialogShowHidden(), l.fileDialogRename(),       l.fileDialogRecentPlaces(),
        l.fileDialogColumnName(),    l.fileDialogColumnSize(), l.fileDialogColumnType(),   l.fileDialogColumnModified(),
        l.fileDialogComputer(),      l.fileDialogKindFolder(), l.fileDialogKindDrive(),    l.fileDialogKindUnknown(),
        l.fileDialogFilterAll(),     l.fileDialogOpen(),       l.fileDialogSave(),         l.fileDialogLookIn(),
        l.fileDialogFileName(),      l.fileDialogFileType(),   l.commonCancel(),           l.commonDelete()};
    // Only the English catalogue gets Qt's literal words on top of its own texts. For another
    // language the list holds just the catalogue's texts, so Qt's English does not count as that
    // language's own.
    if (l.catalogueLocale() == QLatin1String("en")) {
        texts << QStringList{"Go back",
                             "Go forward",
                             "Parent Directory",
                             "Go to the parent directory",
                             "Create New Folder",
                             "Create a New Folder",
                             "New Folder",
                             "List View",
                             "Change to list view mode",
                             "Detail View",
                             "Change to detail view mode",
                             "Sidebar",
                             "List of places and bookmarks",
                             "Recent Places",
                             "Date Modified",
                             "My Computer",
                             "All Files (*)",
                             "Show hidden files",
                             "File name:",
                             "Files of type:",
                             "Look in:",
                             "Choose",
                             "Save As",
                             "Shortcut"};
    }
    return texts;
}

QFileDialog *shownFileDialog()
{
    // A dialog with a parent is still a window of its own, so it is among the top-level widgets.
    // The first visible one is returned, so a dialog left open by an earlier row could be taken
    // for the current one.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// The test table stores its columns by metatype. The macro has to stand at global scope, which is
// why these lines are outside the anonymous namespace.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(FileChoice::Purpose)
Q_DECLARE_METATYPE(FileChoice::Format)

// The dialogs that ask without a nested event loop: the caller's coroutine resumes with the
// answer, and with a no when the dialog went with its parent, without touching what is gone.
class TestAwaitedChoices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void confirmDestructiveAnswers_data()
    {
        QTest::addColumn<Ending>("ending");
        // What the awaiting caller receives, not which button was pressed: the last row clicks the
        // confirm button and still expects false.
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirm button") << Ending::Accept << true;
        QTest::newRow("cancel button") << Ending::Cancel << false;
        QTest::newRow("Escape") << Ending::Escape << false;
        QTest::newRow("page gone while open") << Ending::ParentGone << false;
        QTest::newRow("confirmed, page gone before the caller resumed") << Ending::AcceptParentGone << false;
    }
    void confirmDestructiveAnswers()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, confirmed);
        QWidget window;
        new LocalizationScope(&window, QStringLiteral("en"));
        // The page is a child of the window, so a row can delete it while the window stays. If no
        // row deletes it, the window does so at the end of the test.
        QPointer<QWidget> page = new QWidget(&window);
        window.show();
        // The coroutine runs up to its first wait before the call returns, so the dialog can be
        // looked up on the next line without turning the event loop.
        QCoro::Task<bool> asking = confirmDestructive(page, QStringLiteral("Remove?"), QStringLiteral("Gone for good."),
                                                      QStringLiteral("Remove"), QStringLiteral("removeDialog"));
        // Searching below the page also proves that the dialog belongs to it, so deleting the page
        // takes the dialog along.
        QPointer<QDialog> dialog = page->findChild<QDialog *>(QStringLiteral("removeDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
        switch (ending) {
        case Ending::Accept: dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click(); break;
        case Ending::Cancel: dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click(); break;
        case Ending::Escape: pressEscape(dialog); break;
        case Ending::ParentGone: delete page; break;
        // The click alone must not settle the answer. The page goes before the event loop turns
        // again, and the caller must then get false, so that it does not carry on with a page that
        // no longer exists.
        case Ending::AcceptParentGone:
            dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
            delete page;
            break;
        }
        // Awaiting the task lets the coroutine finish after the dialog has ended. The task is
        // moved because a coroutine task has a single owner.
        QCOMPARE(awaitTask(std::move(asking)), confirmed);
        QVERIFY(!dialog); // deleted once answered
    }

    void fileChoice_data()
    {
        QTest::addColumn<FileChoice::Purpose>("purpose");
        QTest::addColumn<FileChoice::Format>("format");
        QTest::addColumn<Ending>("ending");
        // True where the caller should get the path, false where it should get an empty optional.
        QTest::addColumn<bool>("chosen");
        using P = FileChoice::Purpose;
        using F = FileChoice::Format;
        QTest::newRow("open, chosen") << P::Open << F::Csv << Ending::Accept << true;
        QTest::newRow("open, cancelled") << P::Open << F::Csv << Ending::Cancel << false;
        QTest::newRow("save, chosen") << P::Save << F::Any << Ending::Accept << true;
        QTest::newRow("save, Escape") << P::Save << F::Any << Ending::Escape << false;
        QTest::newRow("open, parent gone while open") << P::Open << F::Any << Ending::ParentGone << false;
        QTest::newRow("chosen, parent gone before the caller resumed")
            << P::Open << F::Any << Ending::AcceptParentGone << false;
    }
    void fileChoice()
    {
        QFETCH(FileChoice::Purpose, purpose);
        QFETCH(FileChoice::Format, format);
        QFETCH(Ending, ending);
        QFETCH(bool, chosen);
        QTemporaryDir dir;
        // An existing file to open; a new name to save (an existing one would ask to replace it).
        const QString existing = dir.filePath(QStringLiteral("items.csv"));
        // Creates an empty file: the temporary QFile closes it again when the statement ends. The
        // open rows need it because the ExistingFile mode accepts only a file that is there.
        QFile(existing).open(QIODevice::WriteOnly);
        // Open rows answer with items.csv and save rows with new.db. Neither is the proposed
        // olvarin_backup.db, so a result that merely echoed the proposal would fail the
        // comparison.
        const QString path = purpose == FileChoice::Purpose::Open ? existing : dir.filePath(QStringLiteral("new.db"));
        // This parent has no owner, so the test deletes it itself at the end.
        QPointer<QWidget> parent = new QWidget;
        parent->show();
        FileChoice choice;
        choice.purpose = purpose;
        choice.title = QStringLiteral("Pick one");
        choice.proposedName = QStringLiteral("olvarin_backup.db");
        choice.format = format;
        QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(parent, choice);
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        // The parent link is what makes the dialog go with its parent in the rows that delete it.
        QCOMPARE(dialog->parentWidget(), parent.data());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pick one"));
        QCOMPARE(dialog->acceptMode(),
                 purpose == FileChoice::Purpose::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog->fileMode(),
                 purpose == FileChoice::Purpose::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Only saving starts with the proposed name selected. value(0) gives an empty string for
        // an empty list, so a missing selection fails the comparison instead of reading out of
        // range.
        if (purpose == FileChoice::Purpose::Save)
            QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("olvarin_backup.db"));
        switch (ending) {
        case Ending::Accept:
        case Ending::AcceptParentGone:
            dialog->setDirectory(dir.path());
            dialog->selectFile(path);
            // QFileDialog declares accept() protected, while it is public in QDialog, hence the
            // cast. The call is virtual, so the file dialog's own version still runs and checks
            // the selected name.
            static_cast<QDialog *>(dialog.data())->accept(); // as the dialog's own button does
            // The path has been accepted, but the caller has not resumed yet. With the parent gone
            // by then, the choice is dropped and the result is empty.
            if (ending == Ending::AcceptParentGone)
                delete parent;
            break;
        case Ending::Cancel: dialog->reject(); break;
        case Ending::Escape: pressEscape(dialog); break;
        case Ending::ParentGone: delete parent; break;
        }
        // For "open, chosen" this expects the full path of items.csv in the temporary directory;
        // for "open, cancelled" it expects std::nullopt.
        QCOMPARE(awaitTask(std::move(choosing)), chosen ? std::optional(path) : std::nullopt);
        QVERIFY(!dialog);
        // In the rows that already deleted the parent the QPointer is null, and deleting null does
        // nothing.
        delete parent;
    }

    // Qt's own dialog, shown where the desktop offers none: a filter for the format asked for,
    // then all files; wide enough for the longer languages' headers; the application's buttons;
    // and no word of Qt's English where the language has its own (Portuguese, which Qt lacks,
    // included).
    void qtsOwnFileDialogSpeaksTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<FileChoice::Purpose>("purpose");
        QTest::addColumn<FileChoice::Format>("format");
        // The expected filters in order: the format's own first, all files last. For the Any
        // format the list has one entry, which is both first and last.
        QTest::addColumn<QStringList>("filters");
        using P = FileChoice::Purpose;
        using F = FileChoice::Format;
        QTest::newRow("fr, CSV export") << "fr" << P::Save << F::Csv
                                        << QStringList{"Fichiers CSV (*.csv)", "Tous les fichiers (*)"};
        QTest::newRow("pt, backup") << "pt" << P::Save << F::VaultBackup
                                    << QStringList{QString::fromUtf8("Cópias de segurança do cofre (*.db)"),
                                                   "Todos os ficheiros (*)"};
        QTest::newRow("pt, KeePass") << "pt" << P::Open << F::KeePass
                                     << QStringList{"Bases de dados KeePass (*.kdbx)", "Todos os ficheiros (*)"};
        QTest::newRow("it, JSON") << "it" << P::Save << F::Json
                                  << QStringList{"File JSON (*.json)", "Tutti i file (*)"};
        QTest::newRow("es, any file") << "es" << P::Open << F::Any << QStringList{"Todos los archivos (*)"};
        QTest::newRow("de, CSV import") << "de" << P::Open << F::Csv
                                        << QStringList{"CSV-Dateien (*.csv)", "Alle Dateien (*)"};
    }
    void qtsOwnFileDialogSpeaksTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(FileChoice::Purpose, purpose);
        QFETCH(FileChoice::Format, format);
        QFETCH(QStringList, filters);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("Documents"));
        QFile csv(dir.filePath(QStringLiteral("items.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // 1536 bytes is 1.5 times 1024, so the size is not a whole number of kibibytes. The same
        // number is passed to the formatter for the expected text below.
        csv.write(QByteArray(1536, 'x'));
        // Closing flushes the buffered bytes, so the size and date on disk are final before the
        // dialog reads the directory.
        csv.close();
        QPointer<QWidget> parent = new QWidget;
        new LocalizationScope(parent, language);
        parent->show();
        FileChoice choice;
        choice.purpose = purpose;
        choice.title = QStringLiteral("Pick one");
        // A full path, not a bare name: it brings the dialog to the temporary directory, where the
        // row lookups below expect the folder and the file.
        choice.proposedName = dir.filePath(QStringLiteral("items.csv"));
        choice.format = format;
        QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(parent, choice);
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        // A failed check below leaves no dialog open for the next row to find.
        const auto closeOnFailure = qScopeGuard([&] {
            // A failed check returns from the function at once, and the guard runs on that way out
            // too. It holds the QPointer by reference, so it does nothing when the dialog has
            // already been deleted.
            if (dialog)
                dialog->reject();
        });
        QCOMPARE(dialog->nameFilters(), filters);
        QCOMPARE(dialog->selectedNameFilter(), filters.constFirst());
        QVERIFY(dialog->minimumWidth() >= 800);
        QVERIFY(dialog->width() >= 800);

        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        for (QAbstractButton *button : buttons->buttons()) {
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
            const bool rejects = buttons->buttonRole(button) == QDialogButtonBox::RejectRole;
            // The rejecting button carries the "text" variant and the others none: a property that
            // was not set converts to an empty string.
            QCOMPARE(button->property(AppTheme::kVariantProperty).toString(), rejects ? "text" : "");
        }

        // The detail view lists the folder and the file with their kinds once the model has read
        // the directory (under all files: the format's filter may hide the file).
        dialog->selectNameFilter(filters.constLast());
        auto *tree = dialog->findChild<QTreeView *>();
        QVERIFY(tree);
        QAbstractItemModel *model = tree->model();
        const auto row = [&](const QString &name) {
            // Looks through the rows under the shown directory by the text of the name column. The
            // row count is read afresh on each call because the model fills in while the event
            // loop runs; an invalid index means the name is not listed yet.
            for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
                const QModelIndex index = model->index(r, 0, tree->rootIndex());
                if (index.data().toString() == name)
                    return index;
            }
            return QModelIndex();
        };
        QModelIndex folder;
        QModelIndex file;
        // The condition is evaluated again and again while events are processed. The assignments
        // are inside it so that each try takes fresh indexes, as earlier ones may be outdated once
        // rows are added. The folder's kind is awaited too, since its text may come after its
        // name.
        QTRY_VERIFY((folder = row(QStringLiteral("Documents"))).isValid()
                    && (file = row(QStringLiteral("items.csv"))).isValid()
                    && !folder.siblingAtColumn(2).data().toString().isEmpty());

        const auto l = lookupAppLocalizations(language);
        // The columns are name 0, size 1, kind 2 and date 3.
        QCOMPARE(folder.siblingAtColumn(2).data().toString(), l->fileDialogKindFolder());
        // The file's size, kind and date in the window's language, not the system's; a kind the
        // database writes in lower case ("documento CSV") starts with a capital as "Pasta" does.
        QCOMPARE(file.siblingAtColumn(1).data().toString(), LocaleFormat::dataSize(*l, 1536));
        const QString csvKind = mimeComment(QStringLiteral("text/csv"), language);
        const QString shownKind = file.siblingAtColumn(2).data().toString();
        // Case is left out here because the dialog raises the first letter: "documento CSV" and
        // "Documento CSV" both become "documento csv". The capital has its own check below.
        // Without a description in the database the expected kind is "csv".
        QCOMPARE(shownKind.toLower(), csvKind.isEmpty() ? QStringLiteral("csv") : csvKind.toLower());
        QVERIFY2(shownKind.at(0).isUpper(), qPrintable(shownKind));

        // The application's glyphs, not the style's stock pictures, on the tools and the files.
        const QColor muted = AppTheme::scheme().onSurfaceVariant;
        // Object names of the dialog's tool buttons, each paired with the glyph it should show.
        // The name doubles as the failure message, telling which button is wrong.
        const std::pair<const char *, const char *> tools[] = {
            {"backButton", "arrow-left"},       {"forwardButton", "arrow-right"}, {"toParentButton", "arrow-up"},
            {"newFolderButton", "folder-plus"}, {"listModeButton", "list"},       {"detailModeButton", "table"}};
        for (const auto &[name, glyph] : tools) {
            auto *tool = dialog->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY2(tool, name);
            QVERIFY2(samePicture(tool->icon(), QLatin1String(glyph), muted), name);
        }
        QVERIFY(samePicture(folder.data(Qt::DecorationRole).value<QIcon>(), QStringLiteral("folder"), muted));
        QVERIFY(samePicture(file.data(Qt::DecorationRole).value<QIcon>(), QStringLiteral("file"), muted));
        // The expected date is read back from the file, so it does not depend on when the test
        // ran.
        QCOMPARE(file.siblingAtColumn(3).data().toString(), LocaleFormat::dateTime(*l, QFileInfo(csv).lastModified()));

        // Every place reads in full.
        auto *places = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
        QVERIFY(places);
        // The size hint is the width the entries ask for, and the viewport is the room left inside
        // the frame. A viewport of 150 with a hint of 180 would cut a name short, and the message
        // would read "150 < 180".
        QVERIFY2(
            places->viewport()->width() >= places->sizeHintForColumn(0),
            qPrintable(QStringLiteral("%1 < %2").arg(places->viewport()->width()).arg(places->sizeHintForColumn(0))));
        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        const QStringList english = englishFileDialogTexts(*en);
        const QStringList own = englishFileDialogTexts(*l);
        QStringList shown;
        // Column headings come from the model, not from a child widget's text, so the walk over
        // the widgets below would miss them.
        for (int column = 0; column < model->columnCount(tree->rootIndex()); ++column)
            shown << model->headerData(column, Qt::Horizontal).toString();
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            shown << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
            if (auto *label = qobject_cast<QLabel *>(widget))
                shown << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                shown << button->text();
            if (auto *box = qobject_cast<QComboBox *>(widget)) {
                for (int i = 0; i < box->count(); ++i)
                    shown << box->itemText(i);
            }
        }
        // Actions are not widgets, so their texts are collected separately.
        for (QAction *action : dialog->findChildren<QAction *>())
            shown << action->text();
        QStringList foreign;
        for (QString text : std::as_const(shown)) {
            // Accelerator marks are removed before comparing whole texts, so "&Rename" is looked
            // up as "Rename". A word that both languages spell alike is in both lists and passes.
            text.remove(u'&');
            if (english.contains(text) && !own.contains(text))
                foreign << text;
        }
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(u'|')));
        // Shows that texts really were collected: with an empty list the check above would pass
        // without having compared anything.
        QVERIFY(shown.contains(l->fileDialogColumnModified()));

        // Ends the wait the way a user's cancel would, so the task completes with no path before
        // the parent is deleted.
        dialog->reject();
        QCOMPARE(awaitTask(std::move(choosing)), std::nullopt);
        delete parent;
    }
};

OLVARIN_TEST(TestAwaitedChoices)
#include "tst_awaited_choices.moc"
