#include "core/widgets/awaited_dialog.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QPointer>
#include <QtTest>

class TestAwaitedDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultOfTheDialog_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("expected");
        QTest::newRow("accepted, deleted after the caller resumed") << "accept" << int(QDialog::Accepted);
        QTest::newRow("rejected, deleted after the caller resumed") << "reject" << int(QDialog::Rejected);
        QTest::newRow("other code") << "done 7" << 7;
        QTest::newRow("deleted while open") << "delete" << int(QDialog::Rejected);
        // The answer stands; the caller finds the dialog gone through its QPointer.
        QTest::newRow("accepted, deleted before the caller resumed") << "accept, delete" << int(QDialog::Accepted);
    }

    // Many rounds: a connection of the dialog that outlives the wait must still own what it
    // refers to when the dialog goes, or the heap is damaged (and a later free aborts).
    void resultOfTheDialog()
    {
        QFETCH(QString, ending);
        QFETCH(int, expected);
        for (int round = 0; round < 50; ++round) {
            QWidget parent;
            QPointer<QDialog> dialog = new QDialog(&parent);
            QCoro::Task<int> waiting = awaitDialog(dialog);
            QVERIFY(dialog->isVisible());
            if (ending == "accept")
                dialog->accept();
            else if (ending == "reject")
                dialog->reject();
            else if (ending == "delete")
                delete dialog;
            else if (ending == "accept, delete") {
                dialog->accept();
                delete dialog;
            } else
                dialog->done(7);
            QCOMPARE(awaitTask(std::move(waiting)), expected);
            delete dialog;
        }
    }

    // A dialog that is gone before the wait starts (a QPointer already cleared) is a no at once.
    void noDialogIsRejected()
    {
        QCoro::Task<int> waiting = awaitDialog(nullptr);
        QVERIFY(waiting.isReady());
        QCOMPARE(awaitTask(std::move(waiting)), int(QDialog::Rejected));
    }
};

OLVARIN_TEST(TestAwaitedDialog)
#include "tst_awaited_dialog.moc"
