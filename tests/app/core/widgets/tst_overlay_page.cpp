/*
 * Checks that an overlay page fills its host, that widgets on it can be told from widgets on the
 * host, and that it goes away with its host or when dismissed. Pages are created on the heap as
 * children of the host, which therefore owns them.
 */
#include "core/widgets/overlay_page.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

class TestOverlayPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coversHostAndFollowsItsSize()
    {
        QWidget host;
        host.resize(400, 300);
        // A hidden widget gets its resize event only when shown, so the host must be visible for
        // the page to follow at once.
        host.show();
        auto *page = new OverlayPage(&host);
        page->open();
        QCOMPARE(page->geometry(), host.rect());
        host.resize(900, 700);
        QCOMPARE(page->geometry(), QRect(0, 0, 900, 700));
    }

    void tellsPressesOnOverlaysFromPressesOnTheHost()
    {
        QWidget host;
        auto *onHost = new QLabel(&host);
        auto *page = new OverlayPage(&host);
        auto *onPage = new QLabel(page);
        auto *nested = new OverlayPage(page);
        auto *onNested = new QLabel(nested);
        QVERIFY(!OverlayPage::isOnOverlay(&host, onHost));
        QVERIFY(!OverlayPage::isOnOverlay(&host, &host));
        QVERIFY(OverlayPage::isOnOverlay(&host, page));
        QVERIFY(OverlayPage::isOnOverlay(&host, onPage));
        QVERIFY(OverlayPage::isOnOverlay(&host, onNested));
    }

    void closesWithItsHostAndOnDismiss()
    {
        QPointer<OverlayPage> page;
        {
            QWidget host;
            page = new OverlayPage(&host);
            page->open();
        }
        // The host deleted its child page on leaving the block, which clears the QPointer.
        QVERIFY(page.isNull());

        QWidget host;
        QPointer<OverlayPage> other = new OverlayPage(&host);
        QSignalSpy dismissed(other.data(), &OverlayPage::dismissed);
        other->open();
        other->dismiss();
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(other->isHidden());
        // Dismissing hides the page at once but deletes it later: the page is still read on the
        // line above, and the event loop run by this check lets the deletion happen.
        QTRY_VERIFY(other.isNull());
    }
};

OLVARIN_TEST(TestOverlayPage)
#include "tst_overlay_page.moc"
