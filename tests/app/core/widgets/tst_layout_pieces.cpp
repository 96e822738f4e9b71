/*
 * Checks the geometry of a centred scrolling column and a logo badge, how a themed background
 * paints before and after its picture arrives, and which pictures each theme selects. The widget
 * tests build real widgets and read back positions or pixels. The background test replaces the
 * decoder of the shared picture store, grabs the widget to make it paint, and must let the event
 * loop run until the store reports that it has settled.
 */
#include "core/theme/app_theme.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/background_pictures.h"
#include "core/widgets/themed_background.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Compares pixels with the top left one and stops at the first difference. The image must not be
// empty, because pixel(0, 0) is read before the size is looked at.
bool isOneColour(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

} // namespace

class TestLayoutPieces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnIsCentredAndLimitedTo460_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("expectedColumnWidth");
        // At 300 the column fills the window and the content gets 300 - 48 = 252. At 1000 the
        // column stops at 460 and the content gets 412.
        QTest::newRow("narrow window keeps 24 at each side") << 300 << 300;
        QTest::newRow("wide window centres 460") << 1000 << 460;
    }
    void columnIsCentredAndLimitedTo460()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, expectedColumnWidth);
        auto *content = new QLabel(QStringLiteral("content"));
        CenteredScrollLayout layout(content);
        layout.resize(windowWidth, 600);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QWidget *column = layout.column();
        QCOMPARE(column->width(), expectedColumnWidth);
        const int left = column->x();
        // Measured against the viewport, not the whole widget, since a scroll bar or frame would
        // take its width from one side only.
        const int right = layout.viewport()->width() - column->x() - column->width();
        // An odd amount of spare width cannot be halved exactly, so the two sides may differ by
        // one pixel.
        QVERIFY(qAbs(left - right) <= 1);
        QCOMPARE(content->x(), 24);
        QCOMPARE(content->y(), 32);
        QCOMPARE(content->width(), expectedColumnWidth - 48);
    }

    void logoIconIsOverHalfTheCircle()
    {
        LogoBadge badge(88);
        // 88 * 0.52 = 45.76, so the icon size is a fraction of the badge and is not rounded to
        // whole pixels.
        QCOMPARE(badge.iconSize(), 45.76);
        QCOMPARE(badge.width(), 88);
    }

    // The picture is decoded on a worker, once: until then the tinted surface is painted, then
    // the picture under the tint. An unreadable picture leaves the tinted surface.
    void backgroundPictureIsDecodedOnceOffTheUiThread_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("picture") << true;
        QTest::newRow("unreadable picture") << false;
    }
    void backgroundPictureIsDecodedOnceOffTheUiThread()
    {
        QFETCH(bool, readable);
        // Shared with the decoder, which the process keeps after this test.
        const auto decodes = std::make_shared<std::atomic<int>>(0);
        const auto decodesOnUiThread = std::make_shared<std::atomic<int>>(0);
        BackgroundPictures &pictures = BackgroundPictures::instance();
        // Captures by value, so the counters and the flag stay valid when the decoder runs on
        // another thread or outlives this function. The UI thread is recorded here, while the test
        // itself is running on it.
        pictures.setDecoder([=, uiThread = QThread::currentThread()](const QString &) {
            ++*decodes;
            if (QThread::currentThread() == uiThread)
                ++*decodesOnUiThread;
            if (!readable)
                return QImage();
            QImage picture(400, 200, QImage::Format_RGB32);
            picture.fill(Qt::red);
            // The temporary painter ends with this statement, so nothing is still painting on the
            // image when it is returned.
            QPainter(&picture).fillRect(200, 0, 200, 200, Qt::blue);
            return picture;
        });
        // Connected before the first grab, which is what asks for the picture, so the signal
        // cannot come before the spy.
        QSignalSpy settled(&pictures, &BackgroundPictures::settled);

        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        ThemedBackground background(content);
        background.resize(200, 100);
        const QImage before = background.grab().toImage();
        // In the second row this also shows that a new decoder discards the picture decoded for
        // the first row, which would paint two colours here.
        QVERIFY(isOneColour(before));
        QCOMPARE(decodesOnUiThread->load(), 0);

        QVERIFY(settled.wait(60000));
        const QImage after = background.grab().toImage();
        // One more paint after settling must reuse the result, whether a picture or a failure: the
        // count below stays at 1.
        background.grab();
        QCOMPARE(decodes->load(), 1);
        QCOMPARE(decodesOnUiThread->load(), 0);
        if (!readable) {
            QCOMPARE(after, before);
            return;
        }
        // Covered by the middle of the picture: red at the left, blue at the right.
        const QColor left = after.pixelColor(10, 50);
        const QColor right = after.pixelColor(190, 50);
        QVERIFY2(left.red() > left.blue() && right.blue() > right.red(),
                 qPrintable(left.name() + QLatin1Char(' ') + right.name()));
    }

    void themeSwitchSwapsPicturesAndScheme()
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        AppTheme::apply(app, true);
        QVERIFY(AppTheme::isDark());
        QCOMPARE(ThemedBackground::assetFor(AppTheme::isDark()), QString(":/assets/images/bg_dark.png"));
        QCOMPARE(AppLogo::makerMarkAssetFor(true), QString(":/assets/images/brenholt_dark.jpg"));
        AppTheme::apply(app, false);
        QVERIFY(!AppTheme::isDark());
        QCOMPARE(ThemedBackground::assetFor(false), QString(":/assets/images/bg_light.png"));
        // Loads each picture instead of looking only for its path, so a resource that is present
        // but cannot be decoded fails too.
        for (const QString &asset : {ThemedBackground::assetFor(true), ThemedBackground::assetFor(false),
                                     AppLogo::makerMarkAssetFor(true), AppLogo::makerMarkAssetFor(false)})
            QVERIFY2(!QPixmap(asset).isNull(), qPrintable(asset));
    }
};

OLVARIN_TEST(TestLayoutPieces)
#include "tst_layout_pieces.moc"
