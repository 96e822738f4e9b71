/*
 * Operates the password generator dialog through its named child widgets and checks the password,
 * the strength text, the buttons and the translated texts. Each test opens a new dialog under a
 * localization scope in a fresh root widget, which owns both. The dialog is shown without
 * blocking, so the test can click and read straight away. Copying goes to a callback that collects
 * the passwords in a list instead of the clipboard.
 */
#include "core/widgets/localization_scope.h"
#include "core/widgets/password_generator_dialog.h"
#include "support/child_named.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

namespace {

// Looks up a child by object name. The default type covers push buttons, tool buttons and
// checkable chips alike, so only other widgets or subclass features need a type given.
template<typename T = QAbstractButton>
T *child(QWidget *dialog, const char *name)
{
    return childNamed<T>(dialog, QString::fromLatin1(name));
}

QString strengthOf(QWidget *dialog)
{
    return child<QLabel>(dialog, "strength")->text();
}

} // namespace

class TestPasswordGeneratorDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;
    QStringList copied;

    // Replacing the root deletes the previous root along with its dialog, so a pointer from an
    // earlier call is dangling once this runs again.
    PasswordGeneratorDialog *open(const QString &language = QStringLiteral("it"))
    {
        root = std::make_unique<QWidget>();
        // Created before the dialog, so the dialog is built with the catalogue of the wanted
        // language above it.
        new LocalizationScope(root.get(), language);
        root->resize(800, 700);
        root->show();
        copied.clear();
        auto *dialog = new PasswordGeneratorDialog([this](const QString &p) { copied << p; }, root.get());
        dialog->show();
        return dialog;
    }

private Q_SLOTS:
    // Runs after each test function and each data row, even a failed one, so no dialog or running
    // timer reaches the next.
    void cleanup() { root.reset(); }

    void opensWithAStrongPassword()
    {
        PasswordGeneratorDialog *d = open();
        const QString password = d->password();
        QCOMPARE(password.size(), 20);
        for (const QChar c : QStringLiteral("IOilo01"))
            QVERIFY(!password.contains(c));
        QCOMPARE(strengthOf(d), QStringLiteral("Molto forte (127 bit)"));
        QVERIFY(child<QProgressBar>(d, "strengthBar")->value() > 980);
        QCOMPARE(child<QLabel>(d, "length")->text(), QStringLiteral("Lunghezza: <b>20</b>"));
        // The label may hold zero-width spaces (U+200B), which let a long password wrap but are
        // not part of it. They are removed before comparing.
        QCOMPARE(child<QLabel>(d, "password")->text().remove(QChar(0x200B)), password);
        QVERIFY(child(d, "copy")->isEnabled());
        QVERIFY(child(d, "use")->isEnabled());
        for (const char *chip : {"upper", "lower", "digits", "symbols", "avoidAmbiguous"})
            QVERIFY(child(d, chip)->isChecked());
    }

    void lengthSliderSetsLengthAndStrength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("strength");
        QTest::newRow("6") << 6 << "Molto debole (38 bit)";
        QTest::newRow("9") << 9 << "Debole (57 bit)";
        QTest::newRow("12") << 12 << "Buona (76 bit)";
        QTest::newRow("15") << 15 << "Forte (95 bit)";
        QTest::newRow("16") << 16 << "Molto forte (101 bit)";
        QTest::newRow("64") << 64 << "Molto forte (406 bit)";
    }
    void lengthSliderSetsLengthAndStrength()
    {
        QFETCH(int, length);
        QFETCH(QString, strength);
        PasswordGeneratorDialog *d = open();
        auto *slider = child<QSlider>(d, "lengthSlider");
        QCOMPARE(slider->minimum(), 6);
        QCOMPARE(slider->maximum(), 64);
        // The new password must be there as soon as the value is set, since nothing here runs the
        // event loop.
        slider->setValue(length);
        QCOMPARE(d->password().size(), length);
        QCOMPARE(strengthOf(d), strength);
    }

    void keyboardMovesTheSliderOneStep()
    {
        PasswordGeneratorDialog *d = open();
        auto *slider = child<QSlider>(d, "lengthSlider");
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        // One step from the default length of 20. End then jumps to the slider's maximum.
        QCOMPARE(d->password().size(), 21);
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(d->password().size(), 64);
    }

    void allClassesOffLeavesNothingToUse()
    {
        PasswordGeneratorDialog *d = open();
        // The chips start checked, so one click each switches all four classes off.
        for (const char *chip : {"upper", "lower", "digits", "symbols"})
            child(d, chip)->click();
        QVERIFY(d->password().isEmpty());
        // The label shows a dash for "no password", while password() itself is empty.
        QCOMPARE(child<QLabel>(d, "password")->text(), QStringLiteral("—"));
        QCOMPARE(strengthOf(d), QString());
        QCOMPARE(child<QProgressBar>(d, "strengthBar")->value(), 0);
        QVERIFY(!child(d, "copy")->isEnabled());
        QVERIFY(!child(d, "use")->isEnabled());
        // "No look-alikes" alone is no class.
        QVERIFY(child(d, "avoidAmbiguous")->isChecked());
        child(d, "avoidAmbiguous")->click();
        QVERIFY(d->password().isEmpty());
        // One class back makes a password at once.
        child(d, "digits")->click();
        QCOMPARE(d->password().size(), 20);
        QVERIFY(child(d, "use")->isEnabled());
        // Look-alikes were allowed again above, so the pool is all ten digits: 20 * log2(10) =
        // 66.4. With them left out it would be 60.
        QCOMPARE(strengthOf(d), QStringLiteral("Buona (66 bit)"));
    }

    void everyOptionMakesANewPassword()
    {
        PasswordGeneratorDialog *d = open();
        QString before = d->password();
        child(d, "regenerate")->click();
        // Two passwords of 20 characters from a pool of 81 are practically never equal, so a match
        // means that none was made.
        QVERIFY(d->password() != before);
        before = d->password();
        child(d, "symbols")->click();
        QVERIFY(d->password() != before);
        QVERIFY(!d->options().symbols);
        // Without the 26 symbols 55 characters remain, and 20 * log2(55) = 115.6.
        QCOMPARE(strengthOf(d), QStringLiteral("Molto forte (116 bit)"));
    }

    void copyMarksForTwoSecondsAndRegenerateUnmarks()
    {
        PasswordGeneratorDialog *d = open();
        auto *copy = child<QToolButton>(d, "copy");
        QCOMPARE(copy->toolTip(), QStringLiteral("Copia"));
        copy->click();
        QCOMPARE(copied, QStringList{d->password()});
        QVERIFY(d->isCopied());
        QCOMPARE(copy->toolTip(), QStringLiteral("Copiata!"));
        child(d, "regenerate")->click();
        // The mark speaks of the password on display, so it has to go at once when another takes
        // its place.
        QVERIFY(!d->isCopied());
        QCOMPARE(copy->toolTip(), QStringLiteral("Copia"));

        copy->click();
        QVERIFY(d->isCopied());
        // Looks halfway through the marked time, then allows one more full period. The mark must
        // therefore last at least half of kCopiedMarkMs and be gone by about one and a half times
        // that.
        QTest::qWait(PasswordGeneratorDialog::kCopiedMarkMs / 2);
        QVERIFY(d->isCopied());
        QTRY_VERIFY_WITH_TIMEOUT(!d->isCopied(), PasswordGeneratorDialog::kCopiedMarkMs);
        QCOMPARE(copy->toolTip(), QStringLiteral("Copia"));
    }

    void useHandsBackThePasswordAndCancelNothing()
    {
        PasswordGeneratorDialog *d = open();
        QSignalSpy chosen(d, &PasswordGeneratorDialog::passwordChosen);
        const QString password = d->password();
        child(d, "use")->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), password);
        // Read before the next open(), which deletes this dialog.
        QCOMPARE(d->result(), int(QDialog::Accepted));

        d = open();
        QSignalSpy none(d, &PasswordGeneratorDialog::passwordChosen);
        child(d, "cancel")->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        d = open();
        QSignalSpy escaped(d, &PasswordGeneratorDialog::passwordChosen);
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        // The spies keep their own records, so "none" can still be counted although its dialog has
        // been deleted.
        QCOMPARE(none.size() + escaped.size(), 0);
    }

    // Every text follows the interface's language, Italian included, and a screen reader reads
    // what the eye sees.
    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("strength");
        QTest::addColumn<QString>("length");
        QTest::newRow("it") << "it"
                            << "Generatore di password"
                            << "Usa password"
                            << "Molto forte (127 bit)"
                            << "Lunghezza: <b>20</b>";
        QTest::newRow("en") << "en"
                            << "Password generator"
                            << "Use password"
                            << "Very strong (127 bits)"
                            << "Length: <b>20</b>";
        QTest::newRow("de") << "de"
                            << "Passwortgenerator"
                            << "Passwort verwenden"
                            << "Sehr stark (127 Bit)"
                            << "Länge: <b>20</b>";
        // French puts a no-break space (U+00A0) before the colon, so a plain space in the
        // catalogue would fail.
        QTest::newRow("fr") << "fr"
                            << "Générateur de mots de passe"
                            << "Utiliser le mot de passe"
                            << "Très fort (127 bits)"
                            << "Longueur\u00a0: <b>20</b>";
    }
    void textsFollowTheLanguage()
    {
        QFETCH(QString, language);
        PasswordGeneratorDialog *d = open(language);
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(d->windowTitle(), "title");
        QTEST(child<QLabel>(d, "dialogTitle")->text(), "title");
        QTEST(child(d, "use")->text(), "use");
        QTEST(strengthOf(d), "strength");
        QTEST(child<QLabel>(d, "length")->text(), "length");
        // Compares the tooltip with the accessible name, so that both tell the user the same thing
        // about the button.
        for (const char *name : {"copy", "regenerate"})
            QCOMPARE(child(d, name)->toolTip(), child(d, name)->accessibleName());
        for (const char *name : {"use", "cancel", "avoidAmbiguous"})
            QCOMPARE(child(d, name)->accessibleName(), child(d, name)->text());
        QVERIFY(!d->accessibleName().isEmpty());
        // Covers whatever can take the focus, including widgets added later: one without an
        // accessible name fails and is reported by its object name. The password label and the
        // strength bar are checked by name afterwards, as they may not take the focus.
        for (QWidget *w : d->findChildren<QWidget *>()) {
            if (w->focusPolicy() != Qt::NoFocus)
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
        QVERIFY(!child<QLabel>(d, "password")->accessibleName().isEmpty());
        QVERIFY(!child<QProgressBar>(d, "strengthBar")->accessibleName().isEmpty());
    }
};

OLVARIN_TEST(TestPasswordGeneratorDialog)
#include "tst_password_generator_dialog.moc"
