#include "core/l10n/localization_scope.h"
#include "core/widgets/awaited_file_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "support/await_task.h"
#include "support/dialog_driver.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// How a test ends the dialog it is shown.
enum class Ending {
    Accept,          // the confirming button, or a chosen file
    Cancel,          // the cancel button, or the file dialog's own rejection
    Escape,          // the Escape key
    ParentGone,      // the window under it goes while it is open (a lock replaces the page)
    AcceptParentGone // answered, and the window goes before the caller resumes
};

QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(FileChoice::Purpose)

// The dialogs that ask without a nested event loop: the caller's coroutine resumes with the
// answer, and with a no when the dialog went with its parent, without touching what is gone.
class TestAwaitedChoices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void confirmDestructiveAnswers_data()
    {
        QTest::addColumn<Ending>("ending");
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
        QPointer<QWidget> page = new QWidget(&window);
        window.show();
        QCoro::Task<bool> asking = confirmDestructive(page, QStringLiteral("Remove?"), QStringLiteral("Gone for good."),
                                                      QStringLiteral("Remove"), QStringLiteral("removeDialog"));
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
        case Ending::AcceptParentGone:
            dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
            delete page;
            break;
        }
        QCOMPARE(awaitTask(std::move(asking)), confirmed);
        QVERIFY(!dialog); // deleted once answered
    }

    void fileChoice_data()
    {
        QTest::addColumn<FileChoice::Purpose>("purpose");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("chosen");
        using P = FileChoice::Purpose;
        QTest::newRow("open, chosen") << P::Open << "*.csv" << Ending::Accept << true;
        QTest::newRow("open, cancelled") << P::Open << "*.csv" << Ending::Cancel << false;
        QTest::newRow("save, chosen") << P::Save << "" << Ending::Accept << true;
        QTest::newRow("save, Escape") << P::Save << "" << Ending::Escape << false;
        QTest::newRow("open, parent gone while open") << P::Open << "" << Ending::ParentGone << false;
        QTest::newRow("chosen, parent gone before the caller resumed")
            << P::Open << "" << Ending::AcceptParentGone << false;
    }
    void fileChoice()
    {
        QFETCH(FileChoice::Purpose, purpose);
        QFETCH(QString, filter);
        QFETCH(Ending, ending);
        QFETCH(bool, chosen);
        QTemporaryDir dir;
        // An existing file to open; a new name to save (an existing one would ask to replace it).
        const QString existing = dir.filePath(QStringLiteral("items.csv"));
        QFile(existing).open(QIODevice::WriteOnly);
        const QString path = purpose == FileChoice::Purpose::Open ? existing : dir.filePath(QStringLiteral("new.db"));
        QPointer<QWidget> parent = new QWidget;
        parent->show();
        FileChoice choice;
        choice.purpose = purpose;
        choice.title = QStringLiteral("Pick one");
        choice.proposedName = QStringLiteral("olvarin_backup.db");
        choice.filter = filter;
        QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(parent, choice);
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), parent.data());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pick one"));
        QCOMPARE(dialog->acceptMode(),
                 purpose == FileChoice::Purpose::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog->fileMode(),
                 purpose == FileChoice::Purpose::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!filter.isEmpty())
            QCOMPARE(dialog->nameFilters(), QStringList{filter});
        if (purpose == FileChoice::Purpose::Save)
            QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("olvarin_backup.db"));
        switch (ending) {
        case Ending::Accept:
        case Ending::AcceptParentGone:
            dialog->setDirectory(dir.path());
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog.data())->accept(); // as the dialog's own button does
            if (ending == Ending::AcceptParentGone)
                delete parent;
            break;
        case Ending::Cancel: dialog->reject(); break;
        case Ending::Escape: pressEscape(dialog); break;
        case Ending::ParentGone: delete parent; break;
        }
        QCOMPARE(awaitTask(std::move(choosing)), chosen ? std::optional(path) : std::nullopt);
        QVERIFY(!dialog);
        delete parent;
    }
};

OLVARIN_TEST(TestAwaitedChoices)
#include "tst_awaited_choices.moc"
