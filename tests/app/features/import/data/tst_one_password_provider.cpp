/*
 * Checks the import source that works through the `op` command-line tool, and the mapping of that
 * tool's JSON list to vault items. A fake `op` is given output, exit code and error text per
 * subcommand and records its arguments, environment and standard input, so the tests can compare
 * what was really passed. Signing in turns the tool's output into a session token in the keychain;
 * the connection check and the listing then hand that token back through the environment. Tests
 * that need just a token write it to the keychain themselves. The mapping is tested without a
 * tool, on JSON given directly.
 */
#include "core/coded_failures.h"
#include "core/errors.h"
#include "features/import/data/one_password_items.h"
#include "features/import/data/one_password_provider.h"
#include "platform/platform_error.h"
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_program.h"
#include "support/fake_third_party_prompts.h"
#include "support/in_memory_keychain.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The source over the real program runner, with a fake `op` first on PATH.
struct OpFixture
{
    FakeProgram op{QStringLiteral("op")};
    InMemoryKeychain keychain;
    SystemProgramRunner runner;
    FakeThirdPartyPrompts prompts;
    FakeClock clock;
    QObject page;
    // Built in the constructor, because the limits have to be in its dependencies beforehand. As
    // the last member it is destroyed before the objects it points to.
    std::unique_ptr<OnePasswordProvider> provider;

    explicit OpFixture(std::chrono::milliseconds limit = OnePasswordProvider::kSignInLimit)
    {
        OnePasswordProvider::Dependencies d{&keychain, &runner, &prompts, &clock};
        // One value serves both limits, so with the default the listing runs under the sign-in
        // limit as well.
        d.signInLimit = limit;
        d.listLimit = limit;
        provider = std::make_unique<OnePasswordProvider>(d);
    }
    void connect() { awaitTask(provider->connect(&page)); }
    void storeToken(const QString &token) { awaitTask(keychain.write(kOpSessionTokenKey, token)); }
};

// JSON written with single quotes, which moc's reading of this file copes with better than
// raw strings.
QByteArray json(const char *text)
{
    // Every single quote is replaced, so the texts written this way cannot hold an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// The text of the failure, as the page shows it ("" when it did not fail).
template<typename T>
QString failureCodeOf(QCoro::Task<T> task)
{
    // The first handler that fits wins, so the one that adds the tool's words has to stand before
    // the one for plain codes; a refusal then reads "onepassword_refused: boom".
    try {
        awaitTask(std::move(task));
    } catch (const ServiceAnswerException &error) {
        return error.code() + QStringLiteral(": ") + error.message(); // the tool's own words
    } catch (const CodedException &error) {
        return error.code();
    } catch (...) {
        return displayTextOf(std::current_exception());
    }
    return QString();
}

} // namespace

class TestOnePasswordProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signInRunsTheToolAndStoresItsToken()
    {
        OpFixture f;
        // The blanks around the token and around both dialog answers must be gone from what is
        // passed on and stored; a token kept with its line end would differ from tok-123.
        f.op.answer(QStringLiteral("signin"), "  tok-123\n");
        f.prompts.accounts = {
            std::pair(QStringLiteral("  https://team.example.com "), QStringLiteral(" ann@example.com\t"))};
        f.connect();
        QCOMPARE(f.op.argv(QStringLiteral("signin")),
                 QStringList({"signin", "--account", "https://team.example.com", "--raw"}));
        QCOMPARE(f.op.env(QStringLiteral("signin"), QStringLiteral("OP_ACCOUNT")), QStringLiteral("ann@example.com"));
        // With standard input closed, a tool that tries to ask something meets the end of its
        // input instead of waiting for an answer.
        QCOMPARE(f.op.stdinState(QStringLiteral("signin")), QStringLiteral("closed"));
        QCOMPARE(f.keychain.entries().value(kOpSessionTokenKey), QStringLiteral("tok-123"));
        QCOMPARE(f.keychain.entries().value(kOpAccountUrlKey), QStringLiteral("https://team.example.com"));

        awaitTask(f.provider->disconnect());
        QVERIFY(f.keychain.entries().isEmpty());
    }

    void signInFailuresStoreNothing_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("failure");
        // The output would pass for a token, so this row proves that the exit code decides first.
        // The failure carries the error text without its line end.
        QTest::newRow("tool fails") << QByteArray("ignored") << 1 << QByteArray("boom\n")
                                    << "onepassword_refused: boom";
        // Exit code 0 is not enough: blank output trims to an empty token, which counts as no
        // session.
        QTest::newRow("empty token") << QByteArray(" \n") << 0 << QByteArray() << "onepassword_no_session";
    }
    void signInFailuresStoreNothing()
    {
        QFETCH(QByteArray, out);
        QFETCH(int, code);
        QFETCH(QByteArray, err);
        QFETCH(QString, failure);
        OpFixture f;
        f.op.answer(QStringLiteral("signin"), out, code, err);
        f.prompts.accounts = {std::pair(QStringLiteral("https://a.example"), QStringLiteral("a@b.c"))};
        QCOMPARE(failureCodeOf(f.provider->connect(&f.page)), failure);
        QVERIFY(f.keychain.entries().isEmpty());
    }

    void cancelledOrClosedPageDoesNothing()
    {
        OpFixture f;
        f.connect(); // the dialog answers nothing
        QCOMPARE(f.prompts.accountAsked, 1);
        QVERIFY(!f.op.wasCalled(QStringLiteral("signin")));
        // A null page stands for one closed in the meantime. The count stays at 1, so no second
        // dialog was opened.
        awaitTask(f.provider->connect(QPointer<QObject>()));
        QCOMPARE(f.prompts.accountAsked, 1);
    }

    void connectionCheck()
    {
        OpFixture f;
        QVERIFY(!awaitTask(f.provider->isConnected()));
        QVERIFY2(!f.op.wasCalled(QStringLiteral("whoami")), "the tool ran without a stored token");
        f.storeToken(QString());
        QVERIFY(!awaitTask(f.provider->isConnected()));

        f.storeToken(QStringLiteral("tok"));
        f.op.answer(QStringLiteral("whoami"), "me", 0);
        QVERIFY(awaitTask(f.provider->isConnected()));
        QCOMPARE(f.op.argv(QStringLiteral("whoami")), QStringList({"whoami"}));
        QCOMPARE(f.op.env(QStringLiteral("whoami"), QStringLiteral("OP_SESSION")), QStringLiteral("tok"));
        // A refused check does not throw and leaves the token stored; it just answers no.
        f.op.answer(QStringLiteral("whoami"), "", 1, "expired");
        QVERIFY(!awaitTask(f.provider->isConnected()));
        QCOMPARE(f.keychain.entries().value(kOpSessionTokenKey), QStringLiteral("tok"));
    }

    void toolMissing()
    {
        OpFixture f;
        f.op.uninstall();
        f.storeToken(QStringLiteral("tok"));
        // The check treats a tool that cannot start as not connected, while signing in and listing
        // report it as a failure.
        QVERIFY(!awaitTask(f.provider->isConnected()));
        f.prompts.accounts = {std::pair(QStringLiteral("https://a.example"), QStringLiteral("a@b.c"))};
        QVERIFY(failureCodeOf(f.provider->connect(&f.page)).startsWith(QStringLiteral("process_start_failed")));
        QCOMPARE(failureCodeOf(f.provider->loadItems()).startsWith(QStringLiteral("process_start_failed")), true);
    }

    void hangingToolEndsAtTheLimit()
    {
        OpFixture f(400ms);
        f.op.hang(QStringLiteral("signin"), 30);
        f.prompts.accounts = {std::pair(QStringLiteral("https://a.example"), QStringLiteral("a@b.c"))};
        QElapsedTimer clock;
        clock.start();
        // The 400 ms limit is shown in whole seconds and appears as 1, where cutting it down would
        // have given 0.
        QCOMPARE(failureCodeOf(f.provider->connect(&f.page)),
                 QStringLiteral("process_timeout: op did not end within 1 s"));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(f.keychain.entries().isEmpty());
    }

    void listRunsTheToolWithTheToken()
    {
        OpFixture f;
        QCOMPARE(failureCodeOf(f.provider->loadItems()), QStringLiteral("import_not_connected"));
        f.storeToken(QStringLiteral("tok-9"));
        f.op.answer(QStringLiteral("item"), "[]");
        QCOMPARE(awaitTask(f.provider->loadItems()).size(), 0);
        QCOMPARE(f.op.argv(QStringLiteral("item")), QStringList({"item", "list", "--format=json"}));
        QCOMPARE(f.op.env(QStringLiteral("item"), QStringLiteral("OP_SESSION")), QStringLiteral("tok-9"));
        f.op.answer(QStringLiteral("item"), "", 2, "  session expired \n");
        QCOMPARE(failureCodeOf(f.provider->loadItems()), QStringLiteral("onepassword_refused: session expired"));
    }

    void itemMapping()
    {
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4));
        // Three items cover the rules. In the first, the later USERNAME field replaces the earlier
        // one and only the first URL is taken. In the second, the missing id and title become
        // empty strings, and the empty URL and empty notes become absent. In the third, null for
        // fields and urls reads like a missing list.
        const QList<VaultItem> items = onePasswordItemsFromJson(
            json("[ "
                 "{'id': 'a1', 'title': 'Mail', 'notes': 'n', "
                 "'fields': [{'purpose': 'USERNAME', 'value': 'first'}, {'purpose': 'PASSWORD', 'value': 'pw'}, "
                 "{'purpose': 'USERNAME', 'value': 'later'}], "
                 "'urls': [{'href': 'https://mail.example'}, {'href': 'https://second.example'}]}, "
                 "{'fields': [{'purpose': 'USERNAME', 'value': 'u'}, {'purpose': 'USERNAME'}], "
                 "'urls': [{'href': ''}], 'notes': ''}, "
                 "{'id': 'c3', 'title': 'Bare', 'fields': null, 'urls': null} "
                 "]"),
            now);
        QCOMPARE(items.size(), 3);
        const VaultItem &mail = items[0];
        QCOMPARE(mail.id, QStringLiteral("a1"));
        QCOMPARE(mail.type, CipherType::Login);
        QCOMPARE(mail.name, QStringLiteral("Mail"));
        QCOMPARE(mail.login->username, QStringLiteral("later"));
        QCOMPARE(mail.login->password, QStringLiteral("pw"));
        QCOMPARE(mail.login->uris, QStringList({"https://mail.example"}));
        QCOMPARE(mail.notes, QStringLiteral("n"));
        QCOMPARE(mail.revisionDate, now);
        const VaultItem &untitled = items[1];
        QCOMPARE(untitled.id, QString());
        QCOMPARE(untitled.name, QString());
        QCOMPARE(untitled.login->username, std::nullopt); // the later USERNAME field has no value
        QCOMPARE(untitled.login->password, std::nullopt);
        QVERIFY(untitled.login->uris.isEmpty());
        QCOMPARE(untitled.notes, std::nullopt);
        QVERIFY(items[2].login->uris.isEmpty());
    }

    void malformedListsFailWhole_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("op: error");
        QTest::newRow("object") << QByteArray(json("{'items': []}"));
        // The first element is sound, so this row shows that one bad element fails the whole list
        // instead of being left out.
        QTest::newRow("element not an object") << QByteArray(json("[{'title': 'ok'}, 3]"));
        // A value of the wrong type is an error, unlike a missing one, which itemMapping accepts.
        QTest::newRow("title a number") << QByteArray(json("[{'title': 5}]"));
        QTest::newRow("fields an object") << QByteArray(json("[{'fields': {}}]"));
        QTest::newRow("field not an object") << QByteArray(json("[{'fields': ['x']}]"));
        QTest::newRow("href a list") << QByteArray(json("[{'urls': [{'href': []}]}]"));
    }
    void malformedListsFailWhole()
    {
        QFETCH(QByteArray, json);
        // The local json hides the helper of the same name here.
        QVERIFY_THROWS_EXCEPTION(FormatError, onePasswordItemsFromJson(json, QDateTime::currentDateTime()));
    }
};

OLVARIN_TEST_GUILESS(TestOnePasswordProvider)
#include "tst_one_password_provider.moc"
