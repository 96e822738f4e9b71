// Every text of the vault screens against what it really stands on: the background picture
// under its veil, and the row fills painted over that, in light and dark. WCAG AA asks 4.5:1
// for body text.
#include "core/theme/app_theme.h"
#include "core/widgets/themed_background.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollArea>
#include <QtTest>

#include <cmath>

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance.
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Source-over in sRGB, as the painter composes.
QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

// The darkest and the lightest spot of the veiled background picture: a text's contrast is
// lowest on one of them.
QList<QColor> backdropExtremes(const ColorScheme &s)
{
    QImage picture(ThemedBackground::assetFor(s.dark));
    if (picture.isNull())
        return {over(AppTheme::backdropVeil(s), s.surface)};
    picture = picture.convertToFormat(QImage::Format_RGB32);
    const QColor veil = AppTheme::backdropVeil(s);
    QColor darkest, lightest;
    double low = 2, high = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QColor spot = over(veil, QColor::fromRgb(line[x]));
            const double l = luminance(spot);
            if (l < low) {
                low = l;
                darkest = spot;
            }
            if (l > high) {
                high = l;
                lightest = spot;
            }
        }
    }
    return {darkest, lightest};
}

} // namespace

class TestTextContrast : public QObject
{
    Q_OBJECT
private slots:
    void textsReachAA_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textsReachAA()
    {
        QFETCH(bool, dark);
        const ColorScheme s = AppTheme::schemeFor(dark);
        struct Ground
        {
            const char *name;
            std::function<QColor(const QColor &)> fill;
        };
        const QList<Ground> plain{{"backdrop", [](const QColor &c) { return c; }},
                                  {"hovered row", [&](const QColor &c) { return over(AppTheme::hoveredRowFill(s), c); }}};
        const QList<Ground> selected{{"selected row", [&](const QColor &c) { return over(AppTheme::selectedRowFill(s), c); }}};
        struct Text
        {
            const char *name;
            QColor color;
            QList<Ground> grounds;
        };
        const QList<Ground> anyRow = plain + selected;
        const QList<Text> texts{
            {"item name", s.onSurface, anyRow},
            {"item address", s.onSurfaceVariant, anyRow},
            {"folder header", s.primary, plain},
            {"sidebar entry", s.onSurface, plain},
            {"sidebar count", s.onSurfaceVariant, anyRow},
            {"sidebar section label", s.onSurfaceVariant, plain},
            {"selected sidebar entry", s.primary, selected},
            {"trash while shown", s.error, selected},
            {"log out", s.error, plain},
            {"brand", s.primary, plain},
            {"muted text", s.onSurfaceVariant, plain},
        };
        QStringList failures;
        for (const QColor &spot : backdropExtremes(s)) {
            for (const Text &t : texts) {
                for (const Ground &g : t.grounds) {
                    const double ratio = contrast(t.color, g.fill(spot));
                    if (ratio < 4.5)
                        failures << QStringLiteral("%1 on %2 (%3): %4")
                                        .arg(QLatin1String(t.name), QLatin1String(g.name), g.fill(spot).name())
                                        .arg(ratio, 0, 'f', 2);
                }
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // The list and the sidebar are transparent through their style sheets; their texts must
    // still take the colours of the brightness in force, not the dark ones a transparent (black)
    // window colour would suggest: that made the light list's names pale on pale.
    void transparentWidgetsTakeTheColoursUnderThem_data() { textsReachAA_data(); }
    void transparentWidgetsTakeTheColoursUnderThem()
    {
        QFETCH(bool, dark);
        AppTheme::apply(qApp, dark);
        QWidget root;
        auto *list = new QListView(&root);
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        auto *content = new QWidget(&root);
        content->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *row = new QWidget(content);
        // The sidebar's scrolling rows, styled as the sidebar styles them.
        auto *scroll = new QScrollArea(&root);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *rows = new QWidget;
        scroll->setWidget(rows);
        auto *sidebarRow = new QWidget(rows);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        for (const QWidget *w : {static_cast<const QWidget *>(list), static_cast<const QWidget *>(list->viewport()),
                                 static_cast<const QWidget *>(content), static_cast<const QWidget *>(row),
                                 static_cast<const QWidget *>(rows), static_cast<const QWidget *>(sidebarRow)}) {
            QCOMPARE(AppTheme::isDark(w), dark);
            QVERIFY(AppTheme::scheme(w) == AppTheme::schemeFor(dark));
        }
    }

    // The formula itself, on pairs whose ratios are known.
    void ratioOfKnownPairs()
    {
        QCOMPARE(qRound(contrast(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(qRound(contrast(QColor(0x76, 0x76, 0x76), Qt::white) * 100), 454);
        QCOMPARE(contrast(Qt::red, Qt::red), 1.0);
    }
};

QTEST_MAIN(TestTextContrast)
#include "tst_text_contrast.moc"
