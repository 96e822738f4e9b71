#include "core/theme/app_theme.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/themed_background.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

class TestLayoutPieces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnIsCentredAndLimitedTo460_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("expectedColumnWidth");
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
        const int right = layout.viewport()->width() - column->x() - column->width();
        QVERIFY(qAbs(left - right) <= 1);
        QCOMPARE(content->x(), 24);
        QCOMPARE(content->y(), 32);
        QCOMPARE(content->width(), expectedColumnWidth - 48);
    }

    void logoIconIsOverHalfTheCircle()
    {
        LogoBadge badge(88);
        QCOMPARE(badge.iconSize(), 45.76);
        QCOMPARE(badge.width(), 88);
    }

    void themeSwitchSwapsPicturesAndScheme()
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        AppTheme::apply(app, true);
        QWidget probe;
        QVERIFY(AppTheme::isDark(&probe));
        QCOMPARE(ThemedBackground::assetFor(AppTheme::isDark(&probe)), QString(":/assets/images/bg_dark.png"));
        QCOMPARE(AppLogo::makerMarkAssetFor(true), QString(":/assets/images/brenholt_dark.jpg"));
        AppTheme::apply(app, false);
        QWidget probe2;
        QVERIFY(!AppTheme::isDark(&probe2));
        QCOMPARE(ThemedBackground::assetFor(false), QString(":/assets/images/bg_light.png"));
        for (const QString &asset : {ThemedBackground::assetFor(true), ThemedBackground::assetFor(false),
                                     AppLogo::makerMarkAssetFor(true), AppLogo::makerMarkAssetFor(false)})
            QVERIFY2(!QPixmap(asset).isNull(), qPrintable(asset));
    }
};

OLVARIN_TEST(TestLayoutPieces)
#include "tst_layout_pieces.moc"
