/*
 * Checks how the user-name and password fields of a window are picked, how credentials drop empty
 * texts, and which activated window is remembered as the last other application. The field tests
 * describe a window as indented text, which treeFrom turns into a tree of fake elements. The
 * search runs on that tree, and nameOf and names turn its answer back into text, so a data row
 * only compares strings. The tests share no state: each builds its own tree, credentials or
 * record.
 */
#include "platform/autofill/fill_request.h"
#include "platform/autofill/login_fields.h"
#include "platform/autofill/previous_application_record.h"

#include "support/fake_auto_fill_desktop.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

using Kind = AccessibleKind;

// A tree from a compact description: one element per line, indentation = depth,
// "text NAME", "password NAME", "web NAME", "group NAME"; "!" after the kind: disabled,
// "*": focused.
FakeElementPtr treeFrom(const QString &description)
{
    FakeElementPtr window = fakeWindow();
    // Holds the path from the window, at index 0, down to the element added last, so that once it
    // is cut to size its back is the parent of the next line.
    std::vector<FakeElementPtr> stack{window};
    std::vector<FakeElementPtr> focused;
    for (const QString &line : description.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Counts the blanks stripped from both ends, so a line must not end in one or it would
        // land deeper than it is written.
        const qsizetype depth = line.size() - line.trimmed().size();
        const QStringList words = line.trimmed().split(QLatin1Char(' '));
        QString kind = words.value(0);
        const bool disabled = kind.endsWith(QLatin1Char('!'));
        const bool hasFocus = kind.endsWith(QLatin1Char('*'));
        // The marks come off before the kind is compared, or "text*" would match nothing and
        // become Other.
        kind.remove(QLatin1Char('!')).remove(QLatin1Char('*'));
        // "broken" makes an element that cannot be read. A word not listed, "group" among them,
        // becomes Other, so a misspelt kind gives a plain container and no error.
        const Kind role = kind == QLatin1String("text")       ? Kind::TextField
                          : kind == QLatin1String("password") ? Kind::PasswordField
                          : kind == QLatin1String("web")      ? Kind::WebDocument
                          : kind == QLatin1String("broken")   ? Kind::Unreadable
                                                              : Kind::Other;
        FakeElementPtr element = fakeElement(words.value(1), role);
        element->enabled = !disabled;
        // Two spaces make one level and the window takes the first place: no indentation gives 1,
        // four spaces give 3, which keeps the window and two containers. A line may be at most one
        // level deeper than the line before it; a larger step would make resize pad the stack with
        // null pointers, and the parent would be one of them.
        const size_t level = size_t(depth / 2) + 1;
        stack.resize(level);
        stack.back()->add(element);
        stack.push_back(element);
        if (hasFocus)
            focused.push_back(element);
    }
    for (const FakeElementPtr &element : focused)
        *element->focus = element;
    return window;
}

// `depth` nested groups with one text field at the bottom.
FakeElementPtr nestedField(int depth)
{
    // For 2 this writes "group g0", "  group g1" and "    text deep", each one level deeper than
    // the last, as treeFrom needs. The window being depth 0, the field ends up at `depth` + 1.
    QString description;
    for (int i = 0; i < depth; ++i)
        description += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("group g%1\n").arg(i);
    description += QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("text deep\n");
    return treeFrom(description);
}

// "-" stands for no element. The cast is unchecked, so the element must come from a fake tree.
QString nameOf(const AccessibleElementPtr &element)
{
    return element ? static_cast<FakeElement &>(*element).name : QStringLiteral("-");
}

// No elements give an empty string, not "-". The order is kept, so comparing the result checks the
// order of the search too.
QString names(const std::vector<AccessibleElementPtr> &elements)
{
    QStringList list;
    for (const AccessibleElementPtr &e : elements)
        list << nameOf(e);
    return list.join(QLatin1Char(','));
}

} // namespace

class TestLoginFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Which fields a window offers, and which of them become the user-name and password fields.
    void findsTheLoginFields_data()
    {
        // "texts" and "passwords" are the candidates from formFields, joined by commas; "user" and
        // "password" are the picks of loginFields, "-" for none.
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("passwords");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        QTest::newRow("a plain form") << "group form\n  text user\n  password pass\n"
                                      << "user"
                                      << "pass"
                                      << "user"
                                      << "pass";
        // The walk goes depth first: b before c, and d inside c before "other". So "other" is a
        // candidate as well, but the first text field becomes the user field.
        QTest::newRow("nested containers, in walk order")
            << "group a\n  group b\n    text user\n  group c\n    group d\n      password pass\n    text other\n"
            << "user,other"
            << "pass"
            << "user"
            << "pass";
        // Disabled fields are not even candidates; otherwise "off" and "offpass", which come
        // first, would be picked.
        QTest::newRow("a disabled field is skipped") << "text! off\ntext user\npassword! offpass\npassword pass\n"
                                                     << "user"
                                                     << "pass"
                                                     << "user"
                                                     << "pass";
        // The walk does not go below a field, so "inside" is never a candidate.
        QTest::newRow("fields are leaves") << "text user\n  password inside\n"
                                           << "user"
                                           << ""
                                           << "user"
                                           << "-";
        // Only what lies below the unreadable element is lost; the walk goes on with its sibling.
        QTest::newRow("an unreadable element is not searched") << "broken x\n  text hidden\ntext user\n"
                                                               << "user"
                                                               << ""
                                                               << "user"
                                                               << "-";
        QTest::newRow("seven text fields: the first five")
            << "text t1\ntext t2\ntext t3\ntext t4\ntext t5\ntext t6\ntext t7\n"
            << "t1,t2,t3,t4,t5"
            << ""
            << "t1"
            << "-";
        // The walk stops at p3, so the text field after it is not seen and there is no user field,
        // although the window has one.
        QTest::newRow("three password fields first end the search")
            << "password p1\npassword p2\npassword p3\ntext user\n"
            << ""
            << "p1,p2,p3"
            << "-"
            << "p1";
        // Once the web document offers fields of its own, the search keeps to it. Otherwise
        // "address", the first text field of the window, would be taken as the user field.
        QTest::newRow("the page's fields, not the browser's")
            << "text address\ngroup content\n  web page\n    group form\n      text login\n      password secret\n"
            << "login"
            << "secret"
            << "login"
            << "secret";
        // The page holds nothing but a group, so the search falls back to the window and finds the
        // field outside the page.
        QTest::newRow("a page without fields: the whole window") << "text address\nweb page\n  group article\n"
                                                                 << "address"
                                                                 << ""
                                                                 << "address"
                                                                 << "-";
        // There is no web document here, so the focus on "search" does not count and the first
        // text field is taken.
        QTest::newRow("a focused plain field of an application is not the user field")
            << "text user\ntext* search\npassword pass\n"
            << "user,search"
            << "pass"
            << "user"
            << "pass";
        // Without the focus the first password field would be taken, as p1 is above.
        QTest::newRow("a focused password field wins") << "password first\npassword* second\n"
                                                       << ""
                                                       << "first,second"
                                                       << "-"
                                                       << "second";
        // The same mark as on "search" above, but inside a web document: here the focus outweighs
        // the order.
        QTest::newRow("a focused field on a page wins") << "web page\n  text first\n  text* second\n"
                                                        << "first,second"
                                                        << ""
                                                        << "second"
                                                        << "-";
    }

    void findsTheLoginFields()
    {
        QFETCH(QString, tree);
        QFETCH(QString, texts);
        QFETCH(QString, passwords);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const FakeElementPtr window = treeFrom(tree);
        const LoginFieldSearch::Candidates found = LoginFieldSearch::formFields(window);
        QCOMPARE(names(found.text), texts);
        QCOMPARE(names(found.password), passwords);
        // Both searches get the same window, so a failing row shows whether the candidates or the
        // choice among them went wrong.
        const LoginFieldSearch::LoginFields fields = LoginFieldSearch::loginFields(window);
        QCOMPARE(nameOf(fields.user), user);
        QCOMPARE(nameOf(fields.password), password);
    }

    void searchDepthIsBounded()
    {
        // The window is depth 0; a field at depth 19 is found, one at 20 is not.
        QCOMPARE(names(LoginFieldSearch::formFields(nestedField(18)).text), QStringLiteral("deep"));
        QCOMPARE(names(LoginFieldSearch::formFields(nestedField(19)).text), QString());
    }

    void noWindowNoFields()
    {
        // A null window is valid input and gives null fields.
        const LoginFieldSearch::LoginFields fields = LoginFieldSearch::loginFields(nullptr);
        QVERIFY(!fields.user && !fields.password);
        QVERIFY(!LoginFieldSearch::findFocused(nullptr));
    }

    void emptyTextsCountAsAbsent_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<QString>("expectedUsername"); // "<none>" for absent
        QTest::addColumn<QString>("expectedPassword");
        const QString none = QStringLiteral("<none>");
        // The values are spelled out as std::optional<QString> because Qt Test checks each value's
        // type against its column, and a bare string would not match.
        QTest::newRow("both") << std::optional<QString>("ann") << std::optional<QString>("pw") << "ann"
                              << "pw";
        QTest::newRow("empty texts are absent")
            << std::optional<QString>("") << std::optional<QString>("") << none << none;
        QTest::newRow("absent stays absent")
            << std::optional<QString>() << std::optional<QString>("pw") << none << "pw";
        // Only a text of length zero is dropped; nothing is trimmed.
        QTest::newRow("spaces are text") << std::optional<QString>(" ") << std::optional<QString>() << " " << none;
    }

    void emptyTextsCountAsAbsent()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, password);
        QFETCH(QString, expectedUsername);
        QFETCH(QString, expectedPassword);
        const FillCredentials credentials = FillCredentials{username, password}.withoutEmptyTexts();
        QCOMPARE(credentials.username.value_or(QStringLiteral("<none>")), expectedUsername);
        QCOMPARE(credentials.password.value_or(QStringLiteral("<none>")), expectedPassword);
        // True only for the row with two empty texts; one remaining text is enough to make the
        // credentials not empty.
        QCOMPARE(credentials.isEmpty(),
                 expectedUsername == QLatin1String("<none>") && expectedPassword == QLatin1String("<none>"));
    }

    void recordsTheLastOtherApplication()
    {
        const qint64 ownPid = 100;
        PreviousApplicationRecord record(ownPid);
        QVERIFY(!record.last());

        record.activated(WindowOwner{0, 0, {}, {}}); // the desktop itself
        record.activated(WindowOwner{5, ownPid, QStringLiteral("Olvarin"), QStringLiteral("Olvarin")});
        QVERIFY(!record.last());
        // Ignored activations are not counted either.
        QCOMPARE(record.activations(), 0u);

        record.activated(WindowOwner{7, 200, QStringLiteral("firefox-esr"), QStringLiteral("firefox")});
        record.activated(WindowOwner{5, ownPid, QStringLiteral("Olvarin"), QStringLiteral("Olvarin")});
        // Returning to the program itself leaves the application used before it in place.
        QCOMPARE(record.last()->window, 7u);
        // A pid of 0 alone is no reason to skip a window: the desktop above had window 0 too,
        // while this one has a window and is recorded.
        record.activated(WindowOwner{9, 0, {}, QStringLiteral("xterm")}); // a window that names no process
        QCOMPARE(record.last()->window, 9u);
        // Of the five activations only those of windows 7 and 9 count.
        QCOMPARE(record.activations(), 2u);
        QCOMPARE(record.last()->pid, 0);
        QCOMPARE(record.last()->windowClass, QStringLiteral("xterm"));
    }
};

OLVARIN_TEST_GUILESS(TestLoginFields)
#include "tst_login_fields.moc"
