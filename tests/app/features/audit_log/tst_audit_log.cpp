/*
 * Checks the audit log from the server's JSON answer up to the labels on the page. Fixture joins a
 * test server and a provider container with a host widget: a test fills the server and picks the
 * locale, calls openPage(), which opens the page and waits for the first load, and then reads
 * provider state, labels or recorded requests. That order matters, since opening the page sends
 * the first request. The answer reader and the functions for a row's texts, names and icons are
 * also called directly, with no page or server.
 */
#include "core/widgets/localization_scope.h"
#include "features/audit_log/data/audit_log_answer.h"
#include "features/audit_log/domain/audit_log_notifier.h"
#include "features/audit_log/presentation/audit_action_style.h"
#include "features/audit_log/presentation/audit_entry_text.h"
#include "features/audit_log/presentation/audit_log_page.h"
#include "l10n/app_localizations.h"
#include "support/account_check_fixture.h"
#include "support/log_capture.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QtTest>

namespace {

// Id and target id are built from n, so entry(2) has "e2" and "t2". The time is the same in each
// entry, so tests tell entries apart by id, target or action and not by time.
QJsonObject entry(int n, const QString &action = QStringLiteral("vault.sync"))
{
    return {{"id", QStringLiteral("e%1").arg(n)},
            {"action", action},
            {"targetId", QStringLiteral("t%1").arg(n)},
            {"detail", "details"},
            {"timestamp", "2026-03-01T10:15:30Z"}};
}

// The members here are destroyed before the base, so the widgets go while the base's server and
// container still stand.
struct Fixture : AccountCheckFixture
{
    QWidget root;
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QWidget *host = new QWidget(&root);
    // Null until openPage() has run. text(), visible() and button() follow it without a check, so
    // they may be called only after that.
    AuditLogPage *page = nullptr;

    // The entries alternate: an even index is a "vault.sync", an odd one an "auth.login". An even
    // count therefore splits in half, and 160 entries hold 80 sign-ins, which the filter test
    // counts on. A test that needs other entries passes 0 and sets its own list before openPage().
    explicit Fixture(bool signedIn = true, int entries = 0, std::optional<ServerVaultStateLoaded> vault = std::nullopt)
        : AccountCheckFixture(std::move(vault), signedIn)
    {
        QList<QJsonObject> list;
        for (int i = 0; i < entries; ++i)
            list << entry(i, i % 2 ? QStringLiteral("auth.login") : QStringLiteral("vault.sync"));
        server.setAuditEntries(list);
        root.resize(700, 800);
        host->resize(700, 800);
        root.show();
    }
    void openPage()
    {
        page = AuditLogPage::open(host, *container);
        // Turns the event loop until the first load has ended. An error ends loading as well as a
        // value does, so tests of failing answers open the page the same way and then look at
        // state().
        QTRY_VERIFY(!container->read(auditLogProvider).isLoading());
    }
    AuditLogNotifier &notifier() { return container->read(auditLogProvider.notifier); }
    AsyncValue<AuditLogPageData> state() { return container->read(auditLogProvider); }
    // The names given to these helpers are object names of widgets on the page. One that is not
    // found gives null, so renaming a widget in the page means renaming it here.
    QString text(const char *name) { return page->findChild<QLabel *>(name)->text(); }
    // isVisibleTo(page) leaves out whether the window itself is on screen: it tells whether the
    // widget would show along with the page. The answer so depends on the page's own hiding and
    // showing.
    bool visible(const char *name) { return page->findChild<QWidget *>(name)->isVisibleTo(page); }
    QAbstractButton *button(const char *name) { return page->findChild<QAbstractButton *>(name); }
    // Just the audit requests, so that the counts and first() or last() in the tests are not
    // shifted by other calls to the server.
    QList<TestHttpRequest> requests() const { return server.matching("GET", "/api/audit"); }
};

} // namespace

// Paging, the filter, the answer's shape, and the page.
class TestAuditLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutTokenAnEmptyPageAndNoRequest()
    {
        // The server holds three entries, so an empty page here comes from the missing sign-in and
        // not from an empty log.
        Fixture f(false, 3);
        f.openPage();
        QCOMPARE(f.text("auditLogEmpty"), "No audit log entries.");
        QVERIFY(f.visible("auditLogEmpty"));
        // With no entries the total still reads as one page, not "1/0".
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 1/1 · 0 entries"));
        QVERIFY(!f.button("previousPage")->isEnabled());
        QVERIFY(!f.button("nextPage")->isEnabled());
        // Looks at requests of all kinds, not just the audit ones: a signed-out page sends nothing
        // at all.
        QVERIFY(f.server.requests().isEmpty());
    }

    void pagesThroughHundredAndOneEntries()
    {
        // At 50 entries a page, 101 make three pages: 50, 50 and 1. The odd one out shows that the
        // page count is rounded up.
        Fixture f(true, 101);
        f.openPage();
        const TestHttpRequest first = f.requests().first();
        QCOMPARE(first.target, "/api/audit?page=1&pageSize=50");
        QCOMPARE(first.header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 1/3 · 101 entries"));
        QVERIFY(!f.button("previousPage")->isEnabled());
        f.button("nextPage")->click();
        // While a page loads the state may hold no value. The 0 used then equals no expected page
        // number, so QTRY_COMPARE keeps turning the event loop until page 2 is there. The second
        // click must wait for this, because it steps on from the page shown.
        QTRY_COMPARE(f.state().hasValue() ? f.state().value().page : 0, 2);
        f.button("nextPage")->click();
        QTRY_COMPARE(f.state().hasValue() ? f.state().value().page : 0, 3);
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 3/3 · 101 entries"));
        QVERIFY(!f.button("nextPage")->isEnabled());
        QVERIFY(f.button("previousPage")->isEnabled());
        // Entries 0 to 99 fill the first two pages, which leaves one row. A count above 1 would
        // mean that rows of the page before were kept.
        QCOMPARE(f.page->findChildren<QFrame *>("auditEntry").size(), 1);
    }

    // A row reads as the action's name in the language, an unknown action as other activity;
    // the server's code is only the tooltip and the description for assistive tools.
    void rowsNameTheActionNotItsCode()
    {
        Fixture f(true, 0);
        // One code the catalogue has a name for and one it does not, so both ways of naming a row
        // are seen.
        f.server.setAuditEntries({entry(1, QStringLiteral("auth.login")), entry(2, QStringLiteral("org.invite"))});
        f.scope->setPreferredLocale(QStringLiteral("de"));
        f.openPage();
        const QList<QFrame *> rows = f.page->findChildren<QFrame *>("auditEntry");
        QCOMPARE(rows.size(), 2);
        QStringList seen;
        for (QFrame *row : rows) {
            QStringList texts;
            for (QLabel *label : row->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    texts << label->text();
            }
            // The tooltip holds the server's code. None of the row's label texts may contain it,
            // and on failure the texts are printed, parted by bars.
            QVERIFY2(!texts.join(u' ').contains(row->toolTip()), qPrintable(texts.join(u'|')));
            QCOMPARE(row->accessibleDescription(), row->toolTip());
            seen << row->findChild<QLabel *>("entryTitle")->text() + " / " + row->toolTip();
        }
        // Both lists are sorted, so the test does not depend on the order in which the rows are
        // found.
        seen.sort();
        // The expected names come from the catalogue itself, so a reworded translation does not
        // break this test.
        const auto de = lookupAppLocalizations(QStringLiteral("de"));
        QStringList expected{de->auditLogActionAuthLogin() + " / auth.login",
                             de->auditLogActionOther() + " / org.invite"};
        expected.sort();
        QCOMPARE(seen, expected);
    }

    // The target row names what is in the vault and is left out otherwise; an address the
    // server notes as "ip=…" is labelled in the language, and a note the app cannot label is
    // left out rather than shown in the server's words.
    void rowTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("targetId");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("target"); // empty: no target row
        QTest::addColumn<QString>("shownDetail");
        // Must stay the same text as the key for "GitHub" in rowTexts(), which is how these rows
        // find their name.
        const QString item = QStringLiteral("3f2a9c1e-7b1d-4e55-9d1e-0a2b3c4d5e6f");
        QTest::newRow("item in the vault, en") << "en" << item << ""
                                               << "Target: GitHub"
                                               << "";
        QTest::newRow("item in the vault, de") << "de" << item << ""
                                               << "Ziel: GitHub"
                                               << "";
        QTest::newRow("item in the vault, it") << "it" << item << ""
                                               << "Elemento: GitHub"
                                               << "";
        QTest::newRow("item in the vault, es") << "es" << item << ""
                                               << "Elemento: GitHub"
                                               << "";
        QTest::newRow("item in the vault, pt") << "pt" << item << ""
                                               << "Elemento: GitHub"
                                               << "";
        QTest::newRow("folder in the vault") << "en"
                                             << "folder-1"
                                             << ""
                                             << "Target: Banking"
                                             << "";
        // An id of the usual form that is not among the known names: the target row is dropped
        // rather than filled with the id.
        QTest::newRow("id not in the vault") << "de"
                                             << "9d1e0a2b-0000-4000-8000-000000000000"
                                             << ""
                                             << ""
                                             << "";
        QTest::newRow("address, en") << "en"
                                     << ""
                                     << "ip=192.168.1.20"
                                     << ""
                                     << "IP address: 192.168.1.20";
        QTest::newRow("address, de") << "de"
                                     << ""
                                     << "ip=192.168.1.20"
                                     << ""
                                     << "IP-Adresse: 192.168.1.20";
        // French sets a no-break space before the colon, so an ordinary space in its place would
        // fail the comparison.
        QTest::newRow("address, fr") << "fr"
                                     << ""
                                     << "ip=192.168.1.20"
                                     << "" << QString::fromUtf8("Adresse IP\u00a0: 192.168.1.20");
        // The key is matched without regard to case or to the spaces around it, and the value is
        // trimmed: " IP = fe80::1 " is shown with "fe80::1" alone.
        QTest::newRow("IPv6, spaced key") << "it"
                                          << ""
                                          << " IP = fe80::1 "
                                          << ""
                                          << "Indirizzo IP: fe80::1";
        // Starts like an address note but goes on after it. The value as a whole is no address, so
        // the entire note is left out rather than cut to its first part.
        QTest::newRow("another note") << "de"
                                      << ""
                                      << "ip=10.0.0.1 via proxy"
                                      << ""
                                      << "";
        QTest::newRow("note in the server's words") << "fr"
                                                    << ""
                                                    << "created by API key 7"
                                                    << ""
                                                    << "";
        QTest::newRow("blank note") << "en"
                                    << ""
                                    << "  "
                                    << ""
                                    << "";
    }
    void rowTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, targetId);
        QFETCH(QString, detail);
        QFETCH(QString, target);
        QFETCH(QString, shownDetail);
        // Stands in for the vault: ids to names, items and folders in one table.
        const QHash<QString, QString> names{{"3f2a9c1e-7b1d-4e55-9d1e-0a2b3c4d5e6f", "GitHub"},
                                            {"folder-1", "Banking"}};
        AuditLogEntry entry;
        entry.action = QStringLiteral("vault.cipher.update");
        // An empty column means an entry without a target, not one whose target is an empty text.
        entry.targetId = targetId.isEmpty() ? std::nullopt : std::optional(targetId);
        entry.detail = detail;
        entry.timestamp = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 30));
        const auto l = lookupAppLocalizations(language);
        const AuditEntryText text = auditEntryText(entry, *l, names);
        QCOMPARE(text.title, l->auditLogActionCipherUpdate());
        QCOMPARE(text.target.value_or(QString()), target);
        // value_or() above reads an absent text and an empty one alike. This line parts them:
        // where nothing is expected the optional itself must be empty, since a present but empty
        // text would still count as a row.
        QCOMPARE(text.target.has_value(), !target.isEmpty());
        QCOMPARE(text.detail.value_or(QString()), shownDetail);
        QCOMPARE(text.detail.has_value(), !shownDetail.isEmpty());
    }

    // On the page: the name of an item of the vault, no row of a raw id for one that is not
    // there, and the address labelled.
    void rowsShowNamesNotIdsAndALabelledAddress()
    {
        // The item's id is "github-id", and the name expected for it below is "Item github-id".
        Fixture f(true, 0, loadedVault({loginItem("github-id", "secret")}));
        QJsonObject known = entry(1, QStringLiteral("vault.cipher.update"));
        known.insert("targetId", "github-id");
        known.insert("detail", "ip=192.168.1.20");
        // The counterpart: its target is not in the vault and its detail is removed altogether, so
        // this row must have neither label.
        QJsonObject unknown = entry(2, QStringLiteral("vault.cipher.delete"));
        unknown.insert("targetId", "3f2a9c1e-7b1d-4e55-9d1e-0a2b3c4d5e6f");
        unknown.remove("detail");
        f.server.setAuditEntries({known, unknown});
        f.scope->setPreferredLocale(QStringLiteral("de"));
        f.openPage();
        QStringList targets;
        QStringList details;
        // findChild() gives null for a label the row left out. Only labels that exist are
        // collected, so the one-element lists compared below also prove that the second row added
        // nothing.
        for (QFrame *row : f.page->findChildren<QFrame *>("auditEntry")) {
            if (auto *target = row->findChild<QLabel *>("entryTarget"))
                targets << target->text();
            if (auto *detail = row->findChild<QLabel *>("entryDetail"))
                details << detail->text();
            // The raw id must not reach assistive tools either; its first eight characters are
            // enough to find it.
            QVERIFY(!row->accessibleName().contains(QStringLiteral("3f2a9c1e")));
        }
        QCOMPARE(targets, QStringList{"Ziel: Item github-id"});
        QCOMPARE(details, QStringList{"IP-Adresse: 192.168.1.20"});
    }

    void theServersPageSizeIsUsedNext()
    {
        // The app asks for 50 a page at first, but this server answers with 25. The answer's size
        // counts from then on: 60 entries make 3 pages, and the next request asks for 25.
        Fixture f(true, 60);
        f.server.setAuditPageSize(25);
        f.openPage();
        QCOMPARE(f.state().value().pageSize, 25);
        QCOMPARE(f.state().value().totalPages(), 3);
        awaitTask(f.notifier().nextPage());
        QCOMPARE(f.requests().last().target, "/api/audit?page=2&pageSize=25");
    }

    void filterFetchesPageOneAndAllActionsDropsIt()
    {
        Fixture f(true, 160);
        f.openPage();
        // 160 entries make four pages, so page 3 exists. Leaving page 1 first makes the "page=1"
        // of the filtered request a real reset.
        awaitTask(f.notifier().goToPage(3));
        auto *filter = f.page->findChild<QComboBox *>("actionFilter");
        // The 17 known actions and "All actions" at index 0.
        QCOMPARE(filter->count(), 18);
        QCOMPARE(filter->itemText(0), "All actions");
        QCOMPARE(filter->itemText(1), "Sign in");
        const int login = filter->findData(QStringLiteral("auth.login"));
        // findData() gives -1 for a missing code, and 0 is "All actions"; above 0 rules out both.
        QVERIFY(login > 0);
        filter->setCurrentIndex(login);
        // QComboBox sends activated() only for a choice made by the user, not for
        // setCurrentIndex(), so the test sends it itself.
        Q_EMIT filter->activated(login);
        // The opening, the jump to page 3 and the filter make one request each.
        QTRY_COMPARE(f.requests().size(), 3);
        QCOMPARE(f.requests().last().target, "/api/audit?page=1&pageSize=50&action=auth.login");
        QTRY_VERIFY(f.state().hasValue());
        // The odd half of the 160 entries: 80, which makes two pages of 50.
        QCOMPARE(f.state().value().totalCount, 80);
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 1/2 · 80 entries"));
        Q_EMIT filter->activated(0);
        QTRY_COMPARE(f.requests().size(), 4);
        // Without a filter the action parameter is absent, not sent empty.
        QCOMPARE(f.requests().last().target, "/api/audit?page=1&pageSize=50");
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("entry without timestamp")
            << QByteArray(R"({"success":true,"data":{"items":[{"action":"auth.login"}]}})") << "timestamp is missing";
        // An id may be absent, as in the second answer of unsuccessfulAnswerIsAnEmptyPage(), but
        // one that is present must be a text.
        QTest::newRow("numeric id") << QByteArray(
            R"({"success":true,"data":{"items":[{"id":5,"action":"a","timestamp":"2026-01-01T00:00:00Z"}]}})")
                                    << "id is not a text";
        QTest::newRow("page size zero") << QByteArray(
            R"({"success":true,"data":{"items":[],"totalCount":3,"pageSize":0}})")
                                        << "pageSize is below 1";
        QTest::newRow("not an object") << QByteArray("[1]") << "not a JSON object";
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f(true);
        // Takes the place of the server's usual audit answer. The body is captured by value, so
        // the route does not lean on this function's variables.
        f.server.addRoute("GET", "/api/audit",
                          [body](const TestHttpRequest &) { return TestHttpResponse::json(200, body); });
        // Has to exist before the page opens, because the message is logged during that first
        // load.
        LogCapture log;
        f.openPage();
        QVERIFY(f.state().hasError());
        // The page says it in the catalogue's words; what exactly was wrong goes to the log.
        QCOMPARE(f.text("auditLogError"), QStringLiteral("Could not load the audit log: The data could not be read. "
                                                         "It may be damaged or in an unexpected format."));
        QVERIFY2(log.text().contains(message), qPrintable(message));
        QVERIFY(f.visible("auditLogError"));
    }

    void unsuccessfulAnswerIsAnEmptyPage()
    {
        // With no data to read, the page number, page size and filter are those that were asked
        // for, passed in as arguments.
        const AuditLogPageData data = readAuditLogAnswer(R"({"success":false})", 4, 20, QStringLiteral("send.create"));
        QCOMPARE(data.page, 4);
        QCOMPARE(data.pageSize, 20);
        QCOMPARE(data.totalCount, 0);
        QCOMPARE(data.action, QStringLiteral("send.create"));
        const AuditLogPageData fallbacks = readAuditLogAnswer(
            R"({"success":true,"data":{"items":[{"timestamp":"2026-01-01T00:00:00","totalCount":null}],"page":2.9}})",
            1, 50, {});
        // The data object has no total of its own, so the number of items stands in: 1.
        QCOMPARE(fallbacks.totalCount, 1);
        // The answer's page wins over the 1 that was asked for, and its fraction is cut off: 2.9
        // becomes 2, not 3.
        QCOMPARE(fallbacks.page, 2);
        QCOMPARE(fallbacks.items.first().action, "");
        // A time without a zone is read as local time, which is what this QDateTime constructor
        // makes.
        QCOMPARE(fallbacks.items.first().timestamp, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    }

    void actionNamesAndIcons_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("login") << "auth.login"
                               << "Sign in"
                               << "login";
        // Contains "softdelete" yet has the general icon, not the "trash-sweep" of the single
        // deletion below. Matching codes by a part of their text would break this row.
        QTest::newRow("bulk soft delete") << "vault.cipher.bulk_softdelete"
                                          << "Items moved to trash (bulk)"
                                          << "receipt";
        QTest::newRow("soft delete") << "vault.cipher.softdelete"
                                     << "Item moved to trash"
                                     << "trash-sweep";
        QTest::newRow("send delete") << "send.delete"
                                     << "Send deleted"
                                     << "trash";
        QTest::newRow("snapshot") << "vault.cipher.restore_snapshot"
                                  << "Snapshot restored"
                                  << "history";
        QTest::newRow("unknown") << "org.invite"
                                 << "Other activity"
                                 << "receipt";
        // An empty code is treated like an unknown one and needs no special case in the caller.
        QTest::newRow("empty") << ""
                               << "Other activity"
                               << "receipt";
    }
    void actionNamesAndIcons()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        const std::shared_ptr<const AppLocalizations> l = lookupAppLocalizations(QStringLiteral("en"));
        QCOMPARE(localizedAuditAction(*l, code), name);
        QCOMPARE(auditActionStyle(code).icon, icon);
        // The filter test's 18 choices are these and "All actions"; a new action changes both
        // numbers.
        QCOMPARE(knownAuditActions().size(), 17);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc has to be included
// here, after the class.
OLVARIN_TEST(TestAuditLog)
#include "tst_audit_log.moc"
