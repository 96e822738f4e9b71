/*
 * Builds a light and a dark colour scheme from the one seed colour and checks them as plain
 * numbers, with no widget involved: contrast between paired roles, the surface's lightness and the
 * primary's closeness to the seed.
 */
#include "core/theme/color_scheme.h"
#include "support/contrast_ratio.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestColorScheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rolesAreReadableInBothBrightnesses()
    {
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::fromSeed(QColor::fromRgba(kSeedColor), dark);
            QVERIFY(contrastRatio(s.primary, s.onPrimary) >= 4.5);
            QVERIFY(contrastRatio(s.surface, s.onSurface) >= 7);
            QVERIFY(contrastRatio(s.primaryContainer, s.onPrimaryContainer) >= 4.5);
            QVERIFY(contrastRatio(s.error, s.onError) >= 4.5);
            QVERIFY(contrastRatio(s.surface, s.primary) >= 3);
            // Checks both directions at once: a surface lightness of 200 gives false, which passes
            // for light and fails for dark.
            QCOMPARE(s.surface.lightness() < 128, dark);
        }
    }

    void primaryKeepsTheSeedsHue()
    {
        const QColor seed = QColor::fromRgba(kSeedColor);
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::fromSeed(seed, dark);
            QVERIFY(qAbs(s.primary.hslHue() - seed.hslHue()) <= 12);
            // A nearly grey primary could still pass the hue check above.
            QVERIFY(s.primary.hslSaturation() > 80);
        }
    }
};

OLVARIN_TEST_GUILESS(TestColorScheme)
#include "tst_color_scheme.moc"
