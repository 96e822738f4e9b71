/*
 * Checks the two steps from a URI to the address of its icon: faviconSiteFor picks the site, or
 * none, and faviconUrlFor builds the icon address from such a site. The first step is driven by a
 * table of URIs in which an empty site stands for no result. Web addresses give their own host in
 * lower case, while certain application schemes give a fixed domain.
 */
#include "features/favicon/domain/favicon_url.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestFaviconUrl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void siteOfAUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("site"); // empty: none
        QTest::newRow("web host in capitals") << "https://Example.COM/login"
                                              << "example.com";
        QTest::newRow("plain http with port") << "http://intranet.local:8080/x"
                                              << "intranet.local";
        QTest::newRow("scheme in capitals") << "HTTPS://Example.com"
                                            << "example.com";
        // The scheme is a web one, but the three slashes leave the host empty, so there is nothing
        // to look up.
        QTest::newRow("web without host") << "https:///path"
                                          << "";
        QTest::newRow("bare host") << "example.com"
                                   << "";
        QTest::newRow("ssh has no icon domain") << "ssh://h"
                                                << "";
        // What follows the scheme is a number, not a domain, so the site has to come from the
        // scheme alone.
        QTest::newRow("anydesk") << "anydesk://123456789"
                                 << "anydesk.com";
        QTest::newRow("AnyDesk in capitals") << "AnyDesk://123"
                                             << "anydesk.com";
        QTest::newRow("teamviewer") << "teamviewer://control?device=1"
                                    << "teamviewer.com";
        QTest::newRow("rdp and ssms share one") << "rdp://srv"
                                                << "microsoft.com";
        QTest::newRow("ssms") << "ssms://db"
                              << "microsoft.com";
        QTest::newRow("unknown scheme") << "myapp://x"
                                        << "";
        QTest::newRow("not a URI") << "::not a uri::"
                                   << "";
        QTest::newRow("leading blank is not trimmed") << " https://example.com"
                                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void siteOfAUri()
    {
        QFETCH(QString, uri);
        QFETCH(QString, site);
        // A missing site becomes a null QString below, which compares equal to the empty text in
        // the table.
        const std::optional<QString> found = faviconSiteFor(uri);
        QCOMPARE(found.value_or(QString()), site);
    }

    void iconUrlOfASite()
    {
        QCOMPARE(faviconUrlFor(QStringLiteral("example.com")),
                 QStringLiteral("https://icons.duckduckgo.com/ip3/example.com.ico"));
        // The second argument replaces the default icon server. It ends in a slash, and the result
        // still has a single slash before ip3.
        QCOMPARE(faviconUrlFor(QStringLiteral("example.com"), QStringLiteral("http://127.0.0.1:5000/")),
                 QStringLiteral("http://127.0.0.1:5000/ip3/example.com.ico"));
    }
};

OLVARIN_TEST_GUILESS(TestFaviconUrl)
#include "tst_favicon_url.moc"
