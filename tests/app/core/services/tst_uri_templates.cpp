/*
 * Checks the table of URI templates and the function that builds a URI from one of them and the
 * typed fields. One test pins the table's order, labels, fields and default ports; the other looks
 * a template up by scheme, composes a URI and compares it with the expected text, or with nullopt
 * where the required host or device id is missing.
 */
#include "core/services/uri_templates.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Returns a reference to the table's own entry, found by an exact match on the scheme. An unknown
// scheme ends the whole run through qFatal, so a misspelt row cannot pass unnoticed.
const UriTemplate &templateFor(const QString &scheme)
{
    for (const UriTemplate &t : kUriTemplates) {
        if (t.scheme == scheme)
            return t;
    }
    qFatal("no template %s", qPrintable(scheme));
}

using F = UriTemplateField;

} // namespace

class TestUriTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templatesInOrder()
    {
        QStringList schemes, labels;
        for (const UriTemplate &t : kUriTemplates) {
            schemes << t.scheme;
            labels << t.label;
            QVERIFY(!t.icon.isEmpty());
        }
        // Both lists are compared by position, so a template that is added or moved has to change
        // in the same place in each.
        QCOMPARE(schemes,
                 QStringList({"https", "anydesk", "supremo", "teamviewer", "rdp", "ssh", "sftp", "ftp", "ssms"}));
        QCOMPARE(labels,
                 QStringList({"HTTPS", "AnyDesk", "Supremo", "TeamViewer", "RDP", "SSH", "SFTP", "FTP", "SSMS"}));
        QCOMPARE(templateFor("rdp").fields, QList<F>({F::Host, F::Port, F::Username}));
        QCOMPARE(templateFor("ftp").fields, QList<F>({F::Host, F::Username}));
        QCOMPARE(templateFor("anydesk").fields, QList<F>({F::DeviceId}));
        QCOMPARE(templateFor("rdp").defaultPort, std::optional<QString>("3389"));
        QCOMPARE(templateFor("ssh").defaultPort, std::optional<QString>("22"));
        QCOMPARE(templateFor("sftp").defaultPort, std::optional<QString>("22"));
        QCOMPARE(templateFor("ssms").defaultPort, std::nullopt);
    }

    void compose_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<UriTemplateInputs>("typed");
        QTest::addColumn<std::optional<QString>>("uri");
        // A braced list cannot be an operand of <<, so this helper gives it a type first. A field
        // left out of the list is one that was never typed.
        const auto in = [](std::initializer_list<std::pair<const F, QString>> values) {
            return UriTemplateInputs(values);
        };
        QTest::newRow("https host") << "https" << in({{F::Host, "example.com"}})
                                    << std::optional<QString>("https://example.com");
        // The host already starts with "http", so no second prefix is put before it.
        QTest::newRow("https whole address kept")
            << "https" << in({{F::Host, "http://intranet"}}) << std::optional<QString>("http://intranet");
        QTest::newRow("https prefix test is case-sensitive")
            << "https" << in({{F::Host, "HTTP.example"}}) << std::optional<QString>("https://HTTP.example");
        QTest::newRow("anydesk") << "anydesk" << in({{F::DeviceId, " 123456789 "}})
                                 << std::optional<QString>("anydesk://123456789");
        QTest::newRow("supremo") << "supremo" << in({{F::DeviceId, "987654321"}})
                                 << std::optional<QString>("supremo://987654321");
        QTest::newRow("teamviewer") << "teamviewer" << in({{F::DeviceId, "123"}})
                                    << std::optional<QString>("teamviewer://control?device=123");
        QTest::newRow("rdp without port")
            << "rdp" << in({{F::Host, "srv"}, {F::Username, "bob"}}) << std::optional<QString>("rdp://bob@srv");
        // Each input is trimmed on its own before the parts are joined as user, host and port.
        QTest::newRow("rdp full") << "rdp" << in({{F::Host, " srv "}, {F::Port, " 3390 "}, {F::Username, " bob "}})
                                  << std::optional<QString>("rdp://bob@srv:3390");
        QTest::newRow("ssh host only") << "ssh" << in({{F::Host, "h"}}) << std::optional<QString>("ssh://h");
        QTest::newRow("sftp with port") << "sftp" << in({{F::Host, "h"}, {F::Port, "2222"}})
                                        << std::optional<QString>("sftp://h:2222");
        QTest::newRow("port letters are not filtered")
            << "ssh" << in({{F::Host, "h"}, {F::Port, "ab"}}) << std::optional<QString>("ssh://h:ab");
        // The ftp template has no port field, so the typed "21" is dropped instead of being added
        // to the URI.
        QTest::newRow("ftp never carries a port") << "ftp" << in({{F::Host, "h"}, {F::Port, "21"}, {F::Username, "u"}})
                                                  << std::optional<QString>("ftp://u@h");
        QTest::newRow("ssms keeps the backslash")
            << "ssms" << in({{F::Host, "server\\instance"}}) << std::optional<QString>("ssms://server\\instance");
        // The host is blank once trimmed, and a username alone is not enough to make a URI.
        QTest::newRow("blank host") << "ssh" << in({{F::Host, "   "}, {F::Username, "bob"}})
                                    << std::optional<QString>();
        QTest::newRow("no host at all") << "rdp" << in({}) << std::optional<QString>();
        QTest::newRow("blank device id") << "anydesk" << in({{F::DeviceId, "\t"}}) << std::optional<QString>();
        // Only the fields of the template itself are read: the typed host is ignored, the device
        // id is missing, and nothing is composed.
        QTest::newRow("a host for a device template counts for nothing")
            << "anydesk" << in({{F::Host, "h"}}) << std::optional<QString>();
    }
    void compose()
    {
        QFETCH(QString, scheme);
        QFETCH(UriTemplateInputs, typed);
        QFETCH(std::optional<QString>, uri);
        // Comparing optionals keeps "no URI" distinct from an empty one.
        QCOMPARE(composeUri(templateFor(scheme), typed), uri);
    }
};

OLVARIN_TEST_GUILESS(TestUriTemplates)
#include "tst_uri_templates.moc"
