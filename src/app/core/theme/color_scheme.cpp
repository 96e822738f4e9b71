/*
 * Turns one seed colour into a whole light or dark scheme. The seed goes through linear light and
 * CIE Lab to hue and chroma, and its own lightness is dropped. Each role is then a set tone of a
 * palette whose hue follows the seed or, for error, warning and success, is fixed. On the way back
 * to sRGB a colour gives up chroma until it fits. Nothing here keeps state, so the same seed and
 * brightness give the same scheme.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace {

struct Lch
{
    double l, c, h;
};

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// D65 reference white.
constexpr double Xn = 0.95047, Yn = 1.0, Zn = 1.08883;

double labF(double t)
{
    // Both branches give 24/116 at the threshold, so the curve has no jump there and labFInv() can
    // switch at the same point.
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}
double labFInv(double t)
{
    return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) / (24389.0 / 27);
}

Lch toLch(QColor color)
{
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / Xn;
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / Yn;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / Zn;
    const double l = 116 * labF(y) - 16, a = 500 * (labF(x) - labF(y)), bb = 200 * (labF(y) - labF(z));
    double h = std::atan2(bb, a) * 180 / M_PI;
    // atan2 gives -180 to 180 degrees: -60 becomes 300.
    if (h < 0)
        h += 360;
    return {l, std::hypot(a, bb), h};
}

// Returns false when the colour lies outside sRGB.
bool fromLch(const Lch &lch, QColor *out)
{
    const double a = lch.c * std::cos(lch.h * M_PI / 180), b = lch.c * std::sin(lch.h * M_PI / 180);
    // Lightness alone sets y, so lowering the chroma at a tone leaves its luminance, and with it
    // the contrast, in place.
    const double fy = (lch.l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const double x = Xn * labFInv(fx), y = Yn * labFInv(fy), z = Zn * labFInv(fz);
    const double rgb[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                           0.0557 * x - 0.2040 * y + 1.0570 * z};
    bool inGamut = true;
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        // The slack absorbs the rounding of the four-decimal matrices: white itself comes out with
        // green near 1.00008.
        if (rgb[i] < -1e-4 || rgb[i] > 1 + 1e-4)
            inGamut = false;
        channels[i] = std::clamp(fromLinear(std::clamp(rgb[i], 0.0, 1.0)), 0.0, 1.0);
    }
    *out = QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2]));
    return inGamut;
}

} // namespace

QColor tonalColor(double hueDegrees, double chroma, double tone)
{
    // Keep hue and tone; give up chroma until the colour fits into sRGB.
    QColor result;
    for (double c = chroma; c > 0; c -= 1) {
        if (fromLch({tone, c, hueDegrees}, &result))
            return result;
    }
    // Reached when no step fitted, as can happen close to white or black, or when the chroma asked
    // for is 0: the result is a plain grey of the tone.
    fromLch({tone, 0, hueDegrees}, &result);
    return result;
}

ColorScheme ColorScheme::fromSeed(QColor seed, bool dark)
{
    const Lch s = toLch(seed);
    // A greyish seed still gives a coloured primary: a chroma of 5 is raised to 48, one of 70
    // stays.
    const double hue = s.h, chroma = std::max(48.0, s.c);
    auto primary = [&](double t) { return tonalColor(hue, chroma, t); };
    auto secondary = [&](double t) { return tonalColor(hue, 16, t); };
    // Wraps past the full circle: a seed hue of 330 gives 30.
    auto tertiary = [&](double t) { return tonalColor(std::fmod(hue + 60, 360), 24, t); };
    auto neutral = [&](double t) { return tonalColor(hue, 4, t); };
    auto neutralVariant = [&](double t) { return tonalColor(hue, 8, t); };
    auto error = [&](double t) { return tonalColor(30, 80, t); };
    auto warning = [&](double t) { return tonalColor(65, 70, t); };
    auto success = [&](double t) { return tonalColor(140, 50, t); };

    // Light schemes put accents at tone 40 on near-white surfaces; dark schemes mirror that.
    const bool l = !dark;
    ColorScheme c;
    c.dark = dark;
    // The distance in tone carries the contrast: white on tone 40 reaches about 6.5:1, tone 20 on
    // tone 80 about 7.7:1. Moving one tone of a pair changes that for every seed.
    c.primary = primary(l ? 40 : 80);
    c.onPrimary = primary(l ? 100 : 20);
    c.primaryContainer = primary(l ? 90 : 30);
    c.onPrimaryContainer = primary(l ? 10 : 90);
    c.secondary = secondary(l ? 40 : 80);
    c.onSecondary = secondary(l ? 100 : 20);
    c.secondaryContainer = secondary(l ? 90 : 30);
    c.onSecondaryContainer = secondary(l ? 10 : 90);
    c.tertiary = tertiary(l ? 40 : 80);
    c.tertiaryContainer = tertiary(l ? 90 : 30);
    c.onTertiaryContainer = tertiary(l ? 10 : 90);
    c.error = error(l ? 40 : 80);
    c.onError = error(l ? 100 : 20);
    c.errorContainer = error(l ? 90 : 30);
    c.onErrorContainer = error(l ? 10 : 90);
    c.warning = warning(l ? 40 : 80);
    c.onWarning = warning(l ? 100 : 20);
    c.warningContainer = warning(l ? 90 : 30);
    c.onWarningContainer = warning(l ? 10 : 90);
    c.success = success(l ? 40 : 80);
    c.onSuccess = success(l ? 100 : 20);
    c.successContainer = success(l ? 90 : 30);
    c.onSuccessContainer = success(l ? 10 : 90);
    c.surface = neutral(l ? 98 : 6);
    c.onSurface = neutral(l ? 10 : 90);
    c.surfaceVariant = neutralVariant(l ? 90 : 30);
    c.onSurfaceVariant = neutralVariant(l ? 30 : 80);
    // The containers step away from the surface in order, darker in a light scheme (98, 96, 94,
    // 92) and lighter in a dark one (6, 10, 12, 17).
    c.surfaceContainerLow = neutral(l ? 96 : 10);
    c.surfaceContainer = neutral(l ? 94 : 12);
    c.surfaceContainerHigh = neutral(l ? 92 : 17);
    c.outline = neutralVariant(l ? 50 : 60);
    c.outlineVariant = neutralVariant(l ? 80 : 30);
    c.inverseSurface = neutral(l ? 20 : 90);
    c.onInverseSurface = neutral(l ? 95 : 20);
    return c;
}
