#include "core/l10n/localization_scope.h"
#include "features/audit_log/data/audit_log_answer.h"
#include "features/audit_log/domain/audit_log_notifier.h"
#include "features/audit_log/presentation/audit_action_style.h"
#include "features/audit_log/presentation/audit_log_page.h"
#include "l10n/app_localizations.h"
#include "support/account_check_fixture.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QtTest>

namespace {

QJsonObject entry(int n, const QString &action = QStringLiteral("vault.sync"))
{
    return {{"id", QStringLiteral("e%1").arg(n)},
            {"action", action},
            {"targetId", QStringLiteral("t%1").arg(n)},
            {"detail", "details"},
            {"timestamp", "2026-03-01T10:15:30Z"}};
}

struct Fixture : AccountCheckFixture
{
    QWidget root;
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QWidget *host = new QWidget(&root);
    AuditLogPage *page = nullptr;

    explicit Fixture(bool signedIn = true, int entries = 0) : AccountCheckFixture(std::nullopt, signedIn)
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
        QTRY_VERIFY(!container->read(auditLogProvider).isLoading());
    }
    AuditLogNotifier &notifier() { return container->read(auditLogProvider.notifier); }
    AsyncValue<AuditLogPageData> state() { return container->read(auditLogProvider); }
    QString text(const char *name) { return page->findChild<QLabel *>(name)->text(); }
    bool visible(const char *name) { return page->findChild<QWidget *>(name)->isVisibleTo(page); }
    QAbstractButton *button(const char *name) { return page->findChild<QAbstractButton *>(name); }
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
        Fixture f(false, 3);
        f.openPage();
        QCOMPARE(f.text("auditLogEmpty"), "No audit log entries.");
        QVERIFY(f.visible("auditLogEmpty"));
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 1/1 · 0 entries"));
        QVERIFY(!f.button("previousPage")->isEnabled());
        QVERIFY(!f.button("nextPage")->isEnabled());
        QVERIFY(f.server.requests().isEmpty());
    }

    void pagesThroughHundredAndOneEntries()
    {
        Fixture f(true, 101);
        f.openPage();
        const TestHttpRequest first = f.requests().first();
        QCOMPARE(first.target, "/api/audit?page=1&pageSize=50");
        QCOMPARE(first.header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 1/3 · 101 entries"));
        QVERIFY(!f.button("previousPage")->isEnabled());
        f.button("nextPage")->click();
        QTRY_COMPARE(f.state().hasValue() ? f.state().value().page : 0, 2);
        f.button("nextPage")->click();
        QTRY_COMPARE(f.state().hasValue() ? f.state().value().page : 0, 3);
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 3/3 · 101 entries"));
        QVERIFY(!f.button("nextPage")->isEnabled());
        QVERIFY(f.button("previousPage")->isEnabled());
        QCOMPARE(f.page->findChildren<QFrame *>("auditEntry").size(), 1);
    }

    // A row reads as the action's name in the language, an unknown action as other activity;
    // the server's code is only the tooltip and the description for assistive tools.
    void rowsNameTheActionNotItsCode()
    {
        Fixture f(true, 0);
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
            QVERIFY2(!texts.join(u' ').contains(row->toolTip()), qPrintable(texts.join(u'|')));
            QCOMPARE(row->accessibleDescription(), row->toolTip());
            seen << row->findChild<QLabel *>("entryTitle")->text() + " / " + row->toolTip();
        }
        seen.sort();
        const auto de = lookupAppLocalizations(QStringLiteral("de"));
        QStringList expected{de->auditLogActionAuthLogin() + " / auth.login",
                             de->auditLogActionOther() + " / org.invite"};
        expected.sort();
        QCOMPARE(seen, expected);
    }

    void theServersPageSizeIsUsedNext()
    {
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
        awaitTask(f.notifier().goToPage(3));
        auto *filter = f.page->findChild<QComboBox *>("actionFilter");
        QCOMPARE(filter->count(), 18);
        QCOMPARE(filter->itemText(0), "All actions");
        QCOMPARE(filter->itemText(1), "Sign in");
        const int login = filter->findData(QStringLiteral("auth.login"));
        QVERIFY(login > 0);
        filter->setCurrentIndex(login);
        Q_EMIT filter->activated(login);
        QTRY_COMPARE(f.requests().size(), 3);
        QCOMPARE(f.requests().last().target, "/api/audit?page=1&pageSize=50&action=auth.login");
        QTRY_VERIFY(f.state().hasValue());
        QCOMPARE(f.state().value().totalCount, 80);
        QCOMPARE(f.text("pageInfo"), QString::fromUtf8("Page 1/2 · 80 entries"));
        Q_EMIT filter->activated(0);
        QTRY_COMPARE(f.requests().size(), 4);
        QCOMPARE(f.requests().last().target, "/api/audit?page=1&pageSize=50");
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("entry without timestamp")
            << QByteArray(R"({"success":true,"data":{"items":[{"action":"auth.login"}]}})") << "timestamp is missing";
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
        f.server.addRoute("GET", "/api/audit",
                          [body](const TestHttpRequest &) { return TestHttpResponse::json(200, body); });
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
        const AuditLogPageData data = readAuditLogAnswer(R"({"success":false})", 4, 20, QStringLiteral("send.create"));
        QCOMPARE(data.page, 4);
        QCOMPARE(data.pageSize, 20);
        QCOMPARE(data.totalCount, 0);
        QCOMPARE(data.action, QStringLiteral("send.create"));
        const AuditLogPageData fallbacks = readAuditLogAnswer(
            R"({"success":true,"data":{"items":[{"timestamp":"2026-01-01T00:00:00","totalCount":null}],"page":2.9}})",
            1, 50, {});
        QCOMPARE(fallbacks.totalCount, 1);
        QCOMPARE(fallbacks.page, 2);
        QCOMPARE(fallbacks.items.first().action, "");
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
        QCOMPARE(knownAuditActions().size(), 17);
    }
};

OLVARIN_TEST(TestAuditLog)
#include "tst_audit_log.moc"
