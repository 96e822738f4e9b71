#pragma once

#include "features/profiles/domain/vault_profile.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

// How a profile is drawn: its stored colour, and its stored glyph through the icon table.
QColor profileColor(qint64 colorValue);
QIcon profileIcon(qint64 iconCodePoint, const QColor &color, int size);
QPixmap profilePixmap(qint64 iconCodePoint, const QColor &color, int size, qreal devicePixelRatio);
