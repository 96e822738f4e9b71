#pragma once

#include <QColor>

// The colour roles of one brightness, derived from a single seed colour through tonal palettes
// (lightness steps at constant hue in CIE LCh), in the manner of seed-based schemes.
struct ColorScheme
{
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    // What needs attention without having failed (offline, a notice): an amber beside the error's red.
    QColor warning, onWarning, warningContainer, onWarningContainer;
    // What went well (connected, copied): a green.
    QColor success, onSuccess, successContainer, onSuccessContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLow, surfaceContainer, surfaceContainerHigh;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface;

    static ColorScheme fromSeed(QColor seed, bool dark);
    bool operator==(const ColorScheme &) const = default;
};

inline constexpr QRgb kSeedColor = 0xFF6C63FF;

// One tone (CIE L*, 0 black … 100 white) of the palette with the given hue and chroma.
QColor tonalColor(double hueDegrees, double chroma, double tone);
