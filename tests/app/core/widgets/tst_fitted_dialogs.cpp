// Small dialogs are exactly as large as their content. A window that can be resized gets a
// resize handle from the window manager, drawn as an empty strip under the buttons; and space
// the content does not fill shows as a gap under them.
#include "core/widgets/localization_scope.h"
#include "core/widgets/password_generator_dialog.h"
#include "core/widgets/choice_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/text_input_dialog.h"
#include "test_main/olvarin_test.h"

#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <algorithm>
#include <memory>

class TestFittedDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    QDialog *open(const QString &kind)
    {
        if (kind == "generator") {
            auto *dialog = new PasswordGeneratorDialog([](const QString &) {}, root.get());
            dialog->show();
            return dialog;
        }
        if (kind == "select type") {
            return SmallDialogs::choose(root.get(), QStringLiteral("Select type"),
                                        {{QStringLiteral("key"), QStringLiteral("Logins")},
                                         {QStringLiteral("note"), QStringLiteral("Secure notes")}},
                                        [](int, QDialog *) {});
        }
        if (kind == "confirm") {
            return SmallDialogs::confirm(root.get(), QStringLiteral("Delete"),
                                         QStringLiteral("The item goes to the trash. Items in the trash are "
                                                        "deleted for good after thirty days."),
                                         QStringLiteral("Cancel"), QStringLiteral("Delete"), true, [] {});
        }
        return SmallDialogs::askText(root.get(), QStringLiteral("Rename"), QStringLiteral("Name"), QString(),
                                     QStringLiteral("Cancel"), QStringLiteral("Save"), [](QString) {});
    }

    // The room under the lowest child, which must be the layout's bottom margin and no more.
    static int roomUnderTheButtons(QDialog *dialog)
    {
        int lowest = 0;
        for (QWidget *child : dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                lowest = std::max(lowest, child->geometry().bottom() + 1);
        }
        return dialog->height() - lowest;
    }

    static void verifyFitted(QDialog *dialog)
    {
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize()); // nothing for a window manager to resize
        QCOMPARE(dialog->size(), dialog->minimumSize());
        QCOMPARE(roomUnderTheButtons(dialog), dialog->layout()->contentsMargins().bottom());
    }

private Q_SLOTS:
    void init()
    {
        root = std::make_unique<QWidget>();
        root->resize(900, 700);
    }
    void cleanup() { root.reset(); }

    void fitTheirContent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        for (const char *kind : {"generator", "select type", "confirm", "ask text"}) {
            for (const char *language : {"en", "de"})
                QTest::addRow("%s %s", kind, language) << kind << language;
        }
    }
    void fitTheirContent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        new LocalizationScope(root.get(), language);
        root->show();
        QDialog *dialog = open(kind);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        verifyFitted(dialog);
        QVERIFY(dialog->width() >= 320);
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
    }

    // A longer password wraps to more lines: the dialog grows with it, and shrinks back.
    void generatorFollowsThePassword()
    {
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->show();
        QDialog *dialog = open(QStringLiteral("generator"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QSize shortSize = dialog->size();
        auto *slider = dialog->findChild<QSlider *>(QStringLiteral("lengthSlider"));
        slider->setValue(slider->maximum());
        QTRY_VERIFY(dialog->height() > shortSize.height());
        QCOMPARE(dialog->width(), shortSize.width());
        verifyFitted(dialog);
        slider->setValue(20);
        QTRY_COMPARE(dialog->size(), shortSize);
        verifyFitted(dialog);
    }
};

OLVARIN_TEST(TestFittedDialogs)
#include "tst_fitted_dialogs.moc"
