#pragma once

#include <QSize>
#include <QStringList>

// The first window's size: the texts are checked at it.
inline constexpr QSize kWindowSize(1280, 800);

class QWidget;

// The word-wrapped labels shown below `root` that are lower than their text needs at their
// width, so that lines are cut off: "<objectName> "<text>": <height> of <needed> px".
QStringList clippedLabels(QWidget *root);

// Every text shown below `root` (root included) that its box cuts: a one-line label, a button,
// a check box or an empty one-line field's placeholder narrower than its text, an empty
// multi-line field lower than its placeholder's lines, a label that elides its
// text, and a wrapped label lower than its lines. One line per text, naming the widget, its
// nearest named ancestor, the text and the sizes. Hidden widgets are not read.
QStringList clippedTexts(QWidget *root);
