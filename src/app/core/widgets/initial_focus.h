#pragma once

#include <functional>

class QWidget;

// Gives the page's first field the keyboard focus when the page is first shown, and when it
// is shown again while the focus is outside it: a form starts on its first field, not on its
// back button. `field` is asked at each showing (which field comes first may depend on the state); a
// field that is null, hidden or disabled then is skipped.
void focusOnShow(QWidget *page, std::function<QWidget *()> field);
