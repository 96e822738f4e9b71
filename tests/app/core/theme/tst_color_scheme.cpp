#include "core/theme/color_scheme.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

// Contrast ratio as WCAG defines it; a readable pair needs at least 4.5.
static double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
static double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class TestColorScheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rolesAreReadableInBothBrightnesses()
    {
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::fromSeed(QColor::fromRgba(kSeedColor), dark);
            QVERIFY(contrast(s.primary, s.onPrimary) >= 4.5);
            QVERIFY(contrast(s.surface, s.onSurface) >= 7);
            QVERIFY(contrast(s.primaryContainer, s.onPrimaryContainer) >= 4.5);
            QVERIFY(contrast(s.error, s.onError) >= 4.5);
            QVERIFY(contrast(s.surface, s.primary) >= 3);
            QCOMPARE(s.surface.lightness() < 128, dark);
        }
    }

    void primaryKeepsTheSeedsHue()
    {
        const QColor seed = QColor::fromRgba(kSeedColor);
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::fromSeed(seed, dark);
            QVERIFY(qAbs(s.primary.hslHue() - seed.hslHue()) <= 12);
            QVERIFY(s.primary.hslSaturation() > 80);
        }
    }
};

OLVARIN_TEST_GUILESS(TestColorScheme)
#include "tst_color_scheme.moc"
