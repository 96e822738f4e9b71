#pragma once

#include <Qt>

class QFrame;
class QWidget;

// A line one pixel thick between parts of a page, in the theme's divider colour: horizontal
// spans the width it is laid out in, vertical the height.
QFrame *newDivider(Qt::Orientation orientation, QWidget *parent = nullptr);
