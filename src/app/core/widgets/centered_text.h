#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;

// Adds a word-wrapped label to a column, its lines centred, at most maxWidth wide. A label given
// the column's centring instead is placed at its one-line size hint's width while the column
// keeps only the height that line needs, which cuts off every further line; here the label takes
// the width it may have and the column reserves the height of that width.
void addCenteredText(QBoxLayout *column, QLabel *label, int maxWidth = QWIDGETSIZE_MAX);
