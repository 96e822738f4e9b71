/*
 * Drives the editor for an item's custom fields through its widgets and checks the lists it
 * reports. Section plays the owner: each fieldsChanged list is stored in reports and given
 * straight back with setFields, so a test sees the full round trip from a keystroke or click to
 * the report and back to the rows. Widgets are looked up by object name and row number at each
 * call, because some changes rebuild the rows and old pointers would then be stale. Typing is the
 * exception, and one test holds on to a line edit to prove it.
 */
#include "core/widgets/localization_scope.h"
#include "features/vault/presentation/edit/custom_fields_editor.h"
#include "test_main/olvarin_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The section as the editor holds it: every reported list is kept and handed back.
struct Section
{
    // Declared first because scope and editor are given its address. Members are destroyed in
    // reverse order, so root also outlives scope.
    QWidget root;
    LocalizationScope scope{&root, QStringLiteral("en")};
    // Owned by root as its child, so Section does not delete it.
    CustomFieldsEditor *editor;
    QList<QList<CustomField>> reports;

    // The fields are set before the signal is connected, so reports starts empty and holds nothing
    // but what a test causes. The lambda captures this, so a Section has to stay where it was
    // built.
    explicit Section(const QList<CustomField> &fields = {})
    {
        editor = new CustomFieldsEditor(&root);
        editor->setLocalizations(*scope.localizations());
        editor->setFields(fields);
        QObject::connect(editor, &CustomFieldsEditor::fieldsChanged, editor, [this](QList<CustomField> list) {
            reports.append(list);
            // Runs while the editor is still emitting fieldsChanged, so setFields has to cope with
            // being called from inside its own signal.
            editor->setFields(list);
        });
        root.show();
    }
    // With no report yet this is an empty list, so a test that expects a field must compare the
    // size before it calls first().
    QList<CustomField> last() const { return reports.isEmpty() ? QList<CustomField>() : reports.last(); }
    QWidget *row(int i) const { return editor->rows().at(i); }
    QLineEdit *name(int i) const { return row(i)->findChild<QLineEdit *>("fieldName"); }
    // Null for a Boolean row, which has a switch in place of the line edit; changeType relies on
    // that.
    QLineEdit *value(int i) const { return row(i)->findChild<QLineEdit *>("fieldValue"); }
    QComboBox *type(int i) const { return row(i)->findChild<QComboBox *>("fieldType"); }
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the signal
    // is sent by hand. It is sent even if the entry was the current one already. Posted events are
    // then handled before the test looks at the row, which it has to look up again.
    void choose(int i, int entry)
    {
        type(i)->setCurrentIndex(entry);
        Q_EMIT type(i)->activated(entry);
        QCoreApplication::processEvents();
    }
};

// The three sample fields. Only kLinked has no value and carries a number in its last member,
// which linkedFieldShowsAsText follows through its edits.
const CustomField kText{"user", "ann", CustomFieldType::Text, std::nullopt};
const CustomField kHidden{"pin", "1234", CustomFieldType::Hidden, std::nullopt};
const CustomField kLinked{"link", std::nullopt, CustomFieldType::Linked, 101};

} // namespace

class TestCustomFieldsEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addFieldGivesOneEmptyTextField();
    void namesTrimmedValuesAsTyped_data();
    void namesTrimmedValuesAsTyped();
    void changeType_data();
    void changeType();
    void booleanSwitch();
    void hiddenValueMasking();
    void linkedFieldShowsAsText();
    void removeMiddleKeepsTheOthers();
};

void TestCustomFieldsEditor::addFieldGivesOneEmptyTextField()
{
    Section s;
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on
    // whether its parents are on screen.
    QVERIFY(s.editor->findChild<QWidget *>("divider")->isHidden());
    s.editor->findChild<QPushButton *>("addField")->click();
    // One click gives one report: handing the list back with setFields must not cause another.
    QCOMPARE(s.reports.size(), 1);
    QCOMPARE(s.last(), (QList<CustomField>{CustomField{}}));
    QCOMPARE(s.editor->rows().size(), 1);
    QVERIFY(!s.editor->findChild<QWidget *>("divider")->isHidden());
    QCOMPARE(s.type(0)->currentText(), QStringLiteral("Text"));
    QCOMPARE(s.name(0)->text(), QString());
    QCOMPARE(s.value(0)->text(), QString());
    QCOMPARE(s.value(0)->echoMode(), QLineEdit::Normal);
}

void TestCustomFieldsEditor::namesTrimmedValuesAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<QString>>("reportedName");
    QTest::addColumn<std::optional<QString>>("reportedValue");
    // Only the blanks at the ends of the name go; the one inside "api key" stays. The value keeps
    // all of its blanks.
    QTest::newRow("blanks around") << "  api key "
                                   << "  s3cret " << std::optional<QString>("api key")
                                   << std::optional<QString>("  s3cret ");
    // Emptied texts are reported as missing, not as empty strings.
    QTest::newRow("emptied") << ""
                             << "" << std::optional<QString>() << std::optional<QString>();
    // A name of blanks is empty once trimmed and so counts as missing, while a value of one blank
    // is still a value.
    QTest::newRow("blank name") << "   "
                                << " " << std::optional<QString>() << std::optional<QString>(" ");
}

void TestCustomFieldsEditor::namesTrimmedValuesAsTyped()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(std::optional<QString>, reportedName);
    QFETCH(std::optional<QString>, reportedValue);
    Section s({kText});
    // Kept to compare the pointer at the end: a rebuilt row would have another line edit, and the
    // cursor position would be lost while typing.
    QLineEdit *nameEdit = s.name(0);
    nameEdit->setText(name);
    s.value(0)->setText(value);
    QCOMPARE(s.last().size(), 1);
    QCOMPARE(s.last().first().name, reportedName);
    QCOMPARE(s.last().first().value, reportedValue);
    QCOMPARE(s.last().first().type, CustomFieldType::Text);
    // Typing rebuilds nothing: the same line edit keeps the cursor.
    QCOMPARE(s.name(0), nameEdit);
    // The report carried the trimmed name and was handed back, yet the text in the field stays as
    // typed. Otherwise a blank typed between two words would vanish at once.
    QCOMPARE(nameEdit->text(), name);
}

void TestCustomFieldsEditor::changeType_data()
{
    // The entry is the position in the type box: 0 is Text, 1 is Hidden and 2 is Boolean.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("type");
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<bool>("masked");
    QTest::newRow("to hidden") << 1 << int(CustomFieldType::Hidden) << std::optional<QString>() << true;
    // A Boolean field needs a value from the start, so it begins as "false" and not as missing.
    QTest::newRow("to boolean") << 2 << int(CustomFieldType::Boolean) << std::optional<QString>("false") << false;
    // Text is the current entry already. Picking it again still counts as a choice and drops the
    // value "ann".
    QTest::newRow("text again clears the value")
        << 0 << int(CustomFieldType::Text) << std::optional<QString>() << false;
}

void TestCustomFieldsEditor::changeType()
{
    QFETCH(int, entry);
    QFETCH(int, type);
    QFETCH(std::optional<QString>, value);
    QFETCH(bool, masked);
    Section s({kText});
    s.choose(0, entry);
    QCOMPARE(s.last().size(), 1);
    const CustomField f = s.last().first();
    QCOMPARE(int(f.type), type);
    QCOMPARE(f.value, value);
    QCOMPARE(f.name, std::optional<QString>("user"));
    if (CustomFieldType(type) == CustomFieldType::Boolean) {
        QVERIFY(!s.row(0)->findChild<QCheckBox *>("fieldSwitch")->isChecked());
        QVERIFY(!s.value(0));
    } else {
        QCOMPARE(s.value(0)->text(), QString());
        QCOMPARE(s.value(0)->echoMode() == QLineEdit::Password, masked);
        // The button that uncovers a value exists only where there is a masked value.
        QCOMPARE(bool(s.row(0)->findChild<QToolButton *>("fieldEye")), masked);
    }
}

void TestCustomFieldsEditor::booleanSwitch()
{
    Section s({CustomField{"on", "true", CustomFieldType::Boolean, std::nullopt}});
    auto *toggle = s.row(0)->findChild<QCheckBox *>("fieldSwitch");
    QCOMPARE(toggle->text(), QStringLiteral("Value"));
    QVERIFY(toggle->isChecked());
    // The switch starts checked from "true", so the first click reports "false" and the second
    // "true" again.
    toggle->click();
    QCOMPARE(s.last().first().value, std::optional<QString>("false"));
    toggle->click();
    QCOMPARE(s.last().first().value, std::optional<QString>("true"));
    // A name change keeps the switch's value.
    s.name(0)->setText("enabled");
    QCOMPARE(s.last().first(), (CustomField{"enabled", "true", CustomFieldType::Boolean, std::nullopt}));
}

void TestCustomFieldsEditor::hiddenValueMasking()
{
    Section s({kHidden, kText});
    QCOMPARE(s.value(0)->echoMode(), QLineEdit::Password);
    QCOMPARE(s.value(1)->echoMode(), QLineEdit::Normal);
    QVERIFY(!s.row(1)->findChild<QToolButton *>("fieldEye"));
    s.row(0)->findChild<QToolButton *>("fieldEye")->click();
    QCOMPARE(s.value(0)->echoMode(), QLineEdit::Normal);
    QVERIFY(s.reports.isEmpty()); // unmasking reports nothing
    // Adding a field rebuilds the rows: every hidden value is masked again.
    s.editor->addField();
    // The two fields of the start and the new one.
    QCOMPARE(s.editor->rows().size(), 3);
    QCOMPARE(s.value(0)->echoMode(), QLineEdit::Password);
    // text() returns the real text even in password mode, so this shows that masking again has not
    // lost the value.
    QCOMPARE(s.value(0)->text(), QStringLiteral("1234"));
}

void TestCustomFieldsEditor::linkedFieldShowsAsText()
{
    Section s({kLinked});
    QCOMPARE(s.type(0)->currentText(), QStringLiteral("Text"));
    s.name(0)->setText("linked name");
    // The type box says Text, but editing the name must not turn the field into one: type and
    // number go back unchanged.
    QCOMPARE(s.last().first(), (CustomField{"linked name", std::nullopt, CustomFieldType::Linked, 101}));
    // Picking the entry already shown makes it a real Text field. The number 101 stays in the
    // report.
    s.choose(0, 0);
    QCOMPARE(s.last().first(), (CustomField{"linked name", std::nullopt, CustomFieldType::Text, 101}));
}

void TestCustomFieldsEditor::removeMiddleKeepsTheOthers()
{
    Section s({kText, kHidden, CustomField{"third", "3", CustomFieldType::Text, std::nullopt}});
    // The report now says "first" while the line edit still shows the blanks; the removal below
    // brings the two together.
    s.name(0)->setText(" first ");
    s.row(1)->findChild<QToolButton *>("removeField")->click();
    // Waits with the event loop running, as the rows need not be replaced within the click itself.
    QTRY_COMPARE(s.editor->rows().size(), 2);
    QCOMPARE(s.last(), (QList<CustomField>{CustomField{"first", "ann", CustomFieldType::Text, std::nullopt},
                                           CustomField{"third", "3", CustomFieldType::Text, std::nullopt}}));
    // The rows are rebuilt from the report: the name shows trimmed.
    QCOMPARE(s.name(0)->text(), QStringLiteral("first"));
    // The third field has moved up to row 1 and kept its value.
    QCOMPARE(s.value(1)->text(), QStringLiteral("3"));
}

OLVARIN_TEST(TestCustomFieldsEditor)
#include "tst_custom_fields_editor.moc"
