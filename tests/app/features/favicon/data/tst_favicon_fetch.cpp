/*
 * Tests fetching favicons through the disk cache against a local HTTP server. A test prepares the
 * server's answer and perhaps a cached file, calls getOrFetch, and then checks three things that
 * must agree: the bytes returned, the number of requests the server saw, and what lies on disk.
 * Failures of the network, the server or the disk must come back as an empty optional, not as an
 * exception. The server and the temporary root are shared, so init resets them before each test.
 */
#include "features/favicon/data/favicon_cache_service.h"

#include "support/await_task.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// The length is given because the data starts with a zero byte, where a plain C string would end.
// It is 4 header bytes plus 10 for the text, 14 in all.
const QByteArray kIcon = QByteArray("\x00\x00\x01\x00icon-bytes", 14);

void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A missing file reads as empty, so comparing with non-empty bytes also proves that the file
// exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFaviconFetch : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    TestHttpServer m_server;

    QString iconUrl(const QString &site = QStringLiteral("example.com")) const
    {
        return m_server.baseUrl() + QStringLiteral("/ip3/") + site + QStringLiteral(".ico");
    }
    // Hashes the same URL the tests request, server address included, so a change in iconUrl moves
    // both together.
    QString cacheFile() const
    {
        return QDir(m_root.filePath(QStringLiteral("favicons_v3"))).filePath(FaviconCacheService::keyFor(iconUrl()));
    }

private Q_SLOTS:
    // Restores the default answer, since some tests replace the handler, and forgets earlier
    // requests and icons so that request counts start at zero.
    void init()
    {
        QVERIFY(m_server.listen());
        m_server.clearRequests();
        m_server.setHandler([](const TestHttpRequest &) { return TestHttpResponse{200, kIcon, "image/x-icon"}; });
        QDir(m_root.filePath(QStringLiteral("favicons_v3"))).removeRecursively();
    }

    // The directory must not list the vault's sites: a name is a hash of the icon's URL, one
    // file per URL.
    void fileNamesHideTheSite()
    {
        // Besides a normal URL these hold a space, a question mark, a dollar sign, no path at all
        // and an unclosed IPv6 bracket, so the key must not depend on the URL being valid.
        const QStringList urls{"https://icons.example/ip3/bank.example.ico", "https://icons.example/ip3/a b?c.ico",
                               "https://icons.example/ip3/a$b.ico", "https://icons.example", "http://[::1"};
        QSet<QString> names;
        static const QRegularExpression hashName(QStringLiteral("^[0-9a-f]{64}\\.ico$"));
        for (const QString &url : urls) {
            const QString name = FaviconCacheService::keyFor(url);
            QVERIFY2(hashName.match(name).hasMatch(), qPrintable(name));
            QVERIFY(!name.contains("example"));
            // Asking twice must give the same name, or a cached icon would never be found again.
            QCOMPARE(FaviconCacheService::keyFor(url), name);
            names.insert(name);
        }
        // Five URLs must give five names; a collision would serve one site's icon for another.
        QCOMPARE(names.size(), urls.size());
    }

    // An earlier version named its files after the sites; its directory goes on first use.
    void clearNamedFilesOfAnEarlierVersionAreDeleted()
    {
        // Placed before the service exists, so the old directory is there whether it is removed on
        // construction or on the first fetch.
        const QString old = m_root.filePath(QStringLiteral("favicons_v2/bank.example.ico"));
        QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
        writeFile(old, kIcon, QDateTime::currentDateTimeUtc());
        FaviconCacheService service(m_root.path());
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::optional<QByteArray>(kIcon));
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("favicons_v2"))));
        QCOMPARE(readFile(cacheFile()), kIcon);
    }

    void clearDeletesTheDirectoryAndTheNextIconMakesItAgain()
    {
        FaviconCacheService service(m_root.path());
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::optional<QByteArray>(kIcon));
        QVERIFY(QFile::exists(cacheFile()));
        QVERIFY(awaitTask(service.clear()));
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("favicons_v3"))));
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::optional<QByteArray>(kIcon));
        // One request before the clear and one after: the second fetch found nothing on disk, and
        // no copy in memory answered for it.
        QCOMPARE(m_server.requests().size(), 2);
        QCOMPARE(readFile(cacheFile()), kIcon);
    }

    void downloadsOnceAndKeepsTheBody()
    {
        // The root does not exist yet, so its parents have to be created along the way.
        FaviconCacheService service(m_root.filePath("not/yet"));
        const QString file =
            QDir(m_root.filePath("not/yet/favicons_v3")).filePath(FaviconCacheService::keyFor(iconUrl()));
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::optional<QByteArray>(kIcon));
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.requests().first().method, QByteArray("GET"));
        QCOMPARE(m_server.requests().first().path, QStringLiteral("/ip3/example.com.ico"));
        QCOMPARE(m_server.requests().first().header("accept"), QByteArray("image/*"));
        QCOMPARE(readFile(file), kIcon);

        // Fresh: served from disk, the service is not asked again.
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::optional<QByteArray>(kIcon));
        QCOMPARE(m_server.requests().size(), 1);
    }

    void freshnessEndsAtFortyEightHours_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("fromDisk");
        QTest::newRow("a minute") << qint64(60) << true;
        // The real clock runs on during the test, so a minute of slack keeps this row below the
        // limit on a slow machine.
        QTest::newRow("47 h 59 min") << qint64(48 * 3600 - 60) << true;
        // At 48 hours the file no longer counts as fresh, though eviction deletes it only past
        // that age. In between it stays on disk but is downloaded again.
        QTest::newRow("exactly 48 h") << qint64(48 * 3600) << false;
        QTest::newRow("three days") << qint64(72 * 3600) << false;
    }
    void freshnessEndsAtFortyEightHours()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, fromDisk);
        FaviconCacheService service(m_root.path());
        // The cached file is written by the test itself, so its directory must exist after init
        // has removed it.
        QDir().mkpath(m_root.filePath("favicons_v3"));
        writeFile(cacheFile(), "old-bytes", QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
        const std::optional<QByteArray> bytes = awaitTask(service.getOrFetch(iconUrl()));
        QCOMPARE(bytes, std::optional<QByteArray>(fromDisk ? QByteArray("old-bytes") : kIcon));
        // The old and new bytes differ, so the result, the request count and the file must all
        // tell the same story: either no request and the old bytes, or one request and the icon in
        // their place.
        QCOMPARE(m_server.requests().size(), fromDisk ? 0 : 1);
        QCOMPARE(readFile(cacheFile()), fromDisk ? QByteArray("old-bytes") : kIcon);
    }

    void refusedOrEmptyAnswersWriteNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray("not found");
        QTest::newRow("500") << 500 << QByteArray();
        QTest::newRow("204") << 204 << QByteArray();
        // A success status with a good body is still refused: only 200 counts as an icon.
        QTest::newRow("201 with a body") << 201 << kIcon;
        QTest::newRow("redirect") << 302 << QByteArray();
        QTest::newRow("200 empty") << 200 << QByteArray();
    }
    void refusedOrEmptyAnswersWriteNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Replaces the handler from init, and copies status and body into the lambda so that it
        // does not depend on these locals.
        m_server.setHandler([=](const TestHttpRequest &) { return TestHttpResponse{status, body, "image/x-icon"}; });
        FaviconCacheService service(m_root.path());
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::nullopt);
        QVERIFY(!QFile::exists(cacheFile()));
    }

    void anExpiredFileIsNotServedWhenItsDownloadFails()
    {
        FaviconCacheService service(m_root.path());
        QDir().mkpath(m_root.filePath("favicons_v3"));
        writeFile(cacheFile(), "stale", QDateTime::currentDateTimeUtc().addDays(-3));
        m_server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::empty(503); });
        // The caller gets nothing although old bytes are still on disk: an expired icon is no
        // fallback for a failed download.
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::nullopt);
        QCOMPARE(readFile(cacheFile()), QByteArray("stale")); // stays until eviction or a good download
    }

    void unreachableServiceGivesNothing()
    {
        FaviconCacheService service(m_root.path());
        // The URL is taken while the server still listens, as it contains the server's address.
        const QString url = iconUrl();
        m_server.close();
        QCOMPARE(awaitTask(service.getOrFetch(url)), std::nullopt);
    }

    void unwritableCacheGivesNothing()
    {
        // A file where the directory should be: the directory cannot be made.
        QFile blocker(m_root.filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FaviconCacheService service(m_root.filePath("blocked"));
        // The server would answer with a good icon here, so the empty result comes from the cache
        // directory alone.
        QCOMPARE(awaitTask(service.getOrFetch(iconUrl())), std::nullopt);
    }

    // Each phase has its own limit: a stall in one ends the download after that limit, even
    // when the others are long.
    void eachPhaseHasItsOwnTimeLimit_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("connect: the TLS handshake never ends") << "connect";
        QTest::newRow("response: the head never comes") << "response";
        QTest::newRow("body: it trickles on") << "body";
    }
    void eachPhaseHasItsOwnTimeLimit()
    {
        QFETCH(QString, phase);
        const int shortMs = 400;
        const int longMs = 8000;
        // All limits start long, and each row shortens what its phase needs, so a stall that runs
        // into the wrong limit takes about 8 seconds and shows in the elapsed time.
        FaviconFetchLimits limits{longMs, longMs, longMs};
        TestHttpServer stalling;
        if (phase == QLatin1String("connect")) {
            limits.connectMs = shortMs;
            QVERIFY(stalling.listenSilent());
        } else {
            QVERIFY(stalling.listen());
            TestHttpResponse answer{200, QByteArray(200, 'x'), "image/x-icon"};
            if (phase == QLatin1String("response")) {
                // Over plain HTTP the client cannot see the connection being made, so the wait
                // for the head is told from a stalled connect only once the connect limit ends.
                limits.connectMs = shortMs;
                limits.responseMs = shortMs;
                answer.stall = true;
            } else {
                limits.bodyMs = shortMs;
                answer.trickleMs = 50; // never a gap long enough for the between-bytes limit
            }
            // Captured by value, because the answer goes out of scope at the end of this block
            // while the server still uses the handler.
            stalling.setHandler([answer](const TestHttpRequest &) { return answer; });
        }
        FaviconCacheService service(m_root.path(), limits);
        QElapsedTimer timer;
        timer.start();
        const QString url = stalling.baseUrl() + "/ip3/example.com.ico";
        QCOMPARE(awaitTask(service.getOrFetch(url)), std::nullopt);
        // 3000 ms lies well above the 400 ms limits, to allow for a slow machine, and well below
        // 8000 ms, so passing means that a short limit ended the download.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // Bytes that arrived before the timeout must not be left behind as a cached icon.
        QVERIFY(!QFile::exists(QDir(m_root.filePath("favicons_v3")).filePath(FaviconCacheService::keyFor(url))));
    }
};

OLVARIN_TEST_GUILESS(TestFaviconFetch)
#include "tst_favicon_fetch.moc"
