/*
 * Runs the favicon loader and its widget against a local icon server and checks what is fetched,
 * how much at once, and what is shown on failure. init() builds a fresh cache service and a
 * container whose provider is overridden to use that server, and cleanup() drops the container
 * again. Loading is asynchronous: a first icon() call returns a null image, and the tests then
 * wait on status() or on the requests that the server recorded.
 */
#include "features/favicon/data/favicon_cache_service.h"
#include "features/favicon/presentation/favicon_images.h"
#include "features/favicon/presentation/favicon_widget.h"

#include "support/icon_server.h"
#include "test_main/olvarin_test.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList manySites(int count)
{
    QStringList sites;
    for (int i = 0; i < count; ++i)
        sites << QStringLiteral("site%1.example").arg(i);
    return sites;
}

} // namespace

class TestFaviconImages : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    IconServer m_icons;
    std::shared_ptr<FaviconCacheService> m_cache;
    std::unique_ptr<ProviderContainer> m_container;

    FaviconImages &images() { return m_container->read(faviconImagesProvider); }

private Q_SLOTS:
    void init()
    {
        // The temporary folder outlives a single test. Without this, an icon cached earlier could
        // answer for a later test: site0.example is asked for in two of them, and the second
        // expects to find it among the server's requests.
        QDir(m_root.filePath("favicons_v3")).removeRecursively();
        m_icons.server.clearRequests();
        m_icons.arrivals.clear();
        m_icons.delayMs = 0;
        m_icons.body = IconServer::png(Qt::red);
        QVERIFY(m_icons.start());
        m_cache = std::make_shared<FaviconCacheService>(m_root.path());
        const QString url = m_icons.server.baseUrl();
        // The override captures the cache and the address by value, so the provider's function
        // does not reach back into this test object when the container runs it.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override>{faviconImagesProvider.overrideWith([cache = m_cache, url](Ref &) {
                return std::make_shared<FaviconImages>(cache, [url] { return readyTask<QString>(url); });
            })});
    }
    // Ends the loader before the next init() clears the cache folder and resets the server's
    // records.
    void cleanup() { m_container.reset(); }

    void atMostSixLoadsRunAtOnce()
    {
        // The delay keeps loads open long enough to overlap. With six at once, 20 sites take four
        // rounds (6, 6, 6 and 2), about 600 ms, so the 5 ms sampler gets many looks at each round.
        m_icons.delayMs = 150;
        const QStringList sites = manySites(20);
        for (const QString &site : sites)
            QVERIFY(images().icon(site, 16).isNull());
        int mostInFlight = 0;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] { mostInFlight = std::max(mostInFlight, images().inFlight()); });
        sampler.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(sites.cbegin(), sites.cend(),
                        [&](const QString &s) { return images().status(s, 16) == FaviconImages::Status::Ready; }),
            10000);
        QCOMPARE(m_icons.server.requests().size(), 20);
        QVERIFY2(m_icons.mostOpenAtOnce() <= FaviconImages::kMaxInFlight,
                 qPrintable(QString::number(m_icons.mostOpenAtOnce())));
        // Equality shows that the limit is really reached; a loader working one by one would pass
        // the server's check above but not this one.
        QCOMPARE(mostInFlight, FaviconImages::kMaxInFlight);
        const QImage icon = images().icon(sites.first(), 16);
        QCOMPARE(icon.size(), QSize(16, 16));
        QCOMPARE(icon.pixelColor(8, 8), QColor(Qt::red));
    }

    void listedRequestsOfRowsGoneByAreDropped()
    {
        const QStringList sites = manySites(20);
        // The third argument marks these as requests of list rows, which keepOnly() may drop. The
        // header icon below is asked for without it and survives although keepOnly() does not name
        // it.
        for (const QString &site : sites)
            images().icon(site, 16, true);
        images().icon(QStringLiteral("header.example"), 24); // a view outside the list
        // The list now shows only its first rows; the rest scrolled away before their turn.
        images().keepOnly({sites.at(0), sites.at(1), sites.at(2)});
        QTRY_COMPARE(images().status(QStringLiteral("header.example"), 24), FaviconImages::Status::Ready);
        QTRY_COMPARE(images().status(sites.at(2), 16), FaviconImages::Status::Ready);
        // Gives a request that was wrongly kept time to reach the server before its list is read.
        QTest::qWait(100);
        QStringList asked = m_icons.sites();
        // Loads run side by side, so the order of arrival is not fixed.
        asked.sort();
        QCOMPARE(asked, QStringList({"header.example", "site0.example", "site1.example", "site2.example"}));
        // A dropped request goes back to Unknown; it does not count as a failure.
        QCOMPARE(images().status(sites.at(3), 16), FaviconImages::Status::Unknown);
    }

    void undecodableOrMissingIconsFailWithoutAskingAgain()
    {
        m_icons.body = "not an image";
        // The spy has to be connected before icon() starts the load, or it could miss the signal.
        // A failure is reported through iconChanged too, once.
        QSignalSpy changed(&images(), &FaviconImages::iconChanged);
        images().icon(QStringLiteral("broken.example"), 16);
        QTRY_COMPARE(images().status(QStringLiteral("broken.example"), 16), FaviconImages::Status::Failed);
        QCOMPARE(changed.size(), 1);
        QVERIFY(images().icon(QStringLiteral("broken.example"), 16).isNull());
        // The icon() call after the failure must not start a new request; the wait would let one
        // show up in the count.
        QTest::qWait(50);
        QCOMPARE(m_icons.server.requests().size(), 1);
    }

    void widgetShowsTheSiteIconOrItsFallback()
    {
        // Colours tell the sources apart: green is the fallback, red is what init() lets the
        // server send.
        QPixmap fallback(24, 24);
        fallback.fill(Qt::green);
        FaviconWidget widget(*m_container, QStringLiteral("https://Example.COM/login"), fallback, 24);
        QVERIFY(!widget.showsIcon());
        QTRY_VERIFY(widget.showsIcon());
        QCOMPARE(m_icons.sites(), QStringList{"example.com"});
        QCOMPARE(widget.grab().toImage().pixelColor(12, 12), QColor(Qt::red));

        widget.setUri(QStringLiteral("https://Example.COM/login")); // the same URI: nothing again
        QTest::qWait(50);
        QCOMPARE(m_icons.server.requests().size(), 1);

        widget.setUri(QStringLiteral("ssh://h")); // no icon domain: the fallback at once
        QVERIFY(!widget.showsIcon());
        QCOMPARE(widget.grab().toImage().pixelColor(12, 12), QColor(Qt::green));

        m_icons.body = "garbage";
        widget.setUri(QStringLiteral("anydesk://123"));
        // The second site is anydesk.com, so the ssh URI in between caused no request.
        QTRY_COMPARE(m_icons.sites().size(), 2);
        QCOMPARE(m_icons.sites().last(), QStringLiteral("anydesk.com"));
        // The fallback is on show while loading as well, so the check means something only once
        // the undecodable answer has had time to arrive.
        QTest::qWait(100);
        QVERIFY(!widget.showsIcon());
        QCOMPARE(widget.grab().toImage().pixelColor(12, 12), QColor(Qt::green));
    }

    void withoutAServiceEveryIconFallsBack()
    {
        ProviderContainer bare; // no settings store: nothing is fetched
        FaviconImages &own = bare.read(faviconImagesProvider);
        own.icon(QStringLiteral("example.com"), 16);
        QTRY_COMPARE(own.status(QStringLiteral("example.com"), 16), FaviconImages::Status::Failed);
        QCOMPARE(m_icons.server.requests().size(), 0);
    }
};

// QPixmap and the widget need a GUI application, so the guiless variant of this macro would not do
// here.
OLVARIN_TEST(TestFaviconImages)
#include "tst_favicon_images.moc"
