// Where a snack bar stands: at the foot of a window, and in a dialog under the dialog's content,
// never over one of its fields.
#include "core/widgets/snack_bar.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestSnackBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inADialogItCoversNoField()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *dialog = new QDialog(&window);
        auto *column = new QVBoxLayout(dialog);
        QList<QLineEdit *> fields;
        for (int i = 0; i < 3; ++i) {
            fields << new QLineEdit(dialog);
            column->addWidget(fields.last());
        }
        column->addWidget(new QPushButton(QStringLiteral("Invite"), dialog));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->resize(240, dialog->height()); // narrow: the message wraps

        SnackBar *bar = SnackBar::show(
            fields.first(), QStringLiteral("The server could not find what was asked for (HTTP 404)."), true);
        QCOMPARE(bar->parentWidget(), dialog);
        QTRY_VERIFY(bar->isVisible() && dialog->rect().contains(bar->geometry()));
        // Its wrapped text is whole: the dialog grew for it.
        QTRY_VERIFY(bar->height() >= bar->heightForWidth(bar->width()));
        for (QLineEdit *field : std::as_const(fields))
            QVERIFY(!bar->geometry().intersects(field->geometry()));
        QCOMPARE(bar->text(), QStringLiteral("The server could not find what was asked for (HTTP 404)."));

        // A new message replaces the old one in the same place.
        SnackBar *next = SnackBar::show(dialog, QStringLiteral("Again"), true);
        QCOMPARE(dialog->findChildren<SnackBar *>().size(), 1);
        QTRY_VERIFY(next->isVisible() && !next->geometry().intersects(fields.last()->geometry()));
    }

    void inAWindowItFloatsAtTheFoot()
    {
        QWidget window;
        window.resize(800, 600);
        auto *field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SnackBar *bar = SnackBar::show(field, QStringLiteral("Saved"));
        QCOMPARE(bar->parentWidget(), &window);
        QCOMPARE(bar->geometry().bottom(), window.height() - 16 - 1);
        QVERIFY(qAbs(bar->geometry().center().x() - window.width() / 2) <= 1);
    }
};

OLVARIN_TEST(TestSnackBar)
#include "tst_snack_bar.moc"
