#pragma once

#include <QColor>

// Named signal colours of the status screens (health bands, issue kinds, audit actions), each
// in a darker shade on light backgrounds and a lighter one on dark, so that text in them keeps
// a contrast of at least 4.5:1 against the page and the cards, and against their own tint there.
enum class Tone { Green, Teal, Orange, Amber, Red, DeepOrange, Blue, Grey, Purple, Indigo, Brown, DeepPurple };

QColor toneColor(Tone tone, bool dark);
// A faint fill of the colour behind text in it (badges, chips).
QColor toneTint(const QColor &color, bool dark);
