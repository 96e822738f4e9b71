#include "features/favicon/presentation/favicon_widget.h"

#include "support/site_icon_list.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestVaultSiteIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A long list scrolled briskly while the icon service answers slowly: never more than six
    // requests open, and no request for a row that had already left the view.
    void scrollingALongListAsksOnlyForRowsInView()
    {
        SiteIconList f;
        QVERIFY(f.start(10000, 120));
        QTRY_VERIFY_WITH_TIMEOUT(f.list()->verticalScrollBar()->maximum() > 500000, 20000); // laid out
        QTRY_VERIFY(!f.visibleSites().isEmpty());
        const QSet<QString> firstView = f.visibleSites();
        QTRY_VERIFY(std::all_of(firstView.cbegin(), firstView.cend(), [&](const QString &s) {
            return f.images().status(s, 18) == FaviconImages::Status::Ready;
        }));

        // The frame in which each site was last in view. A request reaches the server a little
        // after it was decided (a worker reads the disk cache first, then the network thread
        // sends it); on a busy machine that takes a few frames, but a request for a row that
        // left the view before its turn comes seconds of frames late.
        constexpr int kLatencyFrames = 8;
        QHash<QString, int> lastSeen;
        int frame = 0;
        for (const QString &site : firstView)
            lastSeen.insert(site, 0);
        QStringList strays;
        f.icons.server.setHandler([&](const TestHttpRequest &request) {
            const QString site = request.path.mid(5).chopped(4);
            const int gap = frame - lastSeen.value(site, -1000);
            if (gap > kLatencyFrames)
                strays << QStringLiteral("%1 (%2 frames)").arg(site).arg(gap);
            f.icons.arrivals.append(f.icons.clock.elapsed());
            TestHttpResponse answer{200, f.icons.body, "image/png"};
            answer.delayMs = f.icons.delayMs;
            return answer;
        });
        const int asked = int(f.icons.server.requests().size());
        QScrollBar *bar = f.list()->verticalScrollBar();
        QSet<QString> passed;
        QSet<QString> current;
        for (frame = 1; frame <= 120; ++frame) {
            bar->setValue(bar->value() + 300); // five rows a frame
            current = f.visibleSites();
            for (const QString &site : current)
                lastSeen.insert(site, frame);
            passed.unite(current);
            QTest::qWait(16);
        }
        frame = 120;
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(current.cbegin(), current.cend(),
                        [&](const QString &s) { return f.images().status(s, 18) == FaviconImages::Status::Ready; }),
            10000);
        QTest::qWait(300);

        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(' ')));
        QVERIFY2(f.icons.mostOpenAtOnce() <= FaviconImages::kMaxInFlight,
                 qPrintable(QString::number(f.icons.mostOpenAtOnce())));
        const int during = int(f.icons.server.requests().size()) - asked;
        // Most rows went by before a slot was free for them.
        QVERIFY2(during < passed.size() / 2, qPrintable(QStringLiteral("%1 of %2").arg(during).arg(passed.size())));
    }

    void detailHeaderShowsTheSiteIconOfTheFirstUri()
    {
        SiteIconList f;
        QVERIFY(f.start(3, 0));
        VaultItem item;
        item.id = QStringLiteral("1");
        item.name = QStringLiteral("Account 1");
        item.type = CipherType::Login;
        item.login = LoginDetails{};
        item.login->uris = {QStringLiteral("https://") + SiteIconList::siteOf(1) + QStringLiteral("/login"),
                            QStringLiteral("ssh://host")};
        f.store->items.append(item);
        f.page->browsing().selectItem(item.id);
        FaviconWidget *icon = nullptr;
        QTRY_VERIFY((icon = f.page->findChild<FaviconWidget *>(QStringLiteral("siteIcon"))) != nullptr);
        QCOMPARE(icon->uri(), QStringLiteral("https://") + SiteIconList::siteOf(1) + QStringLiteral("/login"));
        QTRY_VERIFY(icon->showsIcon());
        // Each URI row has its own, with the link glyph where the URI has no icon.
        const QList<FaviconWidget *> rows = f.page->findChildren<FaviconWidget *>(QStringLiteral("uriSiteIcon"));
        QCOMPARE(rows.size(), 2);
        QTRY_VERIFY(rows.at(0)->showsIcon());
        QVERIFY(!rows.at(1)->showsIcon());
    }
};

OLVARIN_TEST(TestVaultSiteIcons)
#include "tst_vault_site_icons.moc"
