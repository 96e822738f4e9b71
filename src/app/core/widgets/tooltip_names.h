#pragma once

class QApplication;

// Icon-only buttons are named by their tooltip: a button without text whose tooltip is set
// gets the tooltip as its accessible name (and follows it when the language changes), unless a
// name of its own was given. Installed once on the application.
void nameIconButtonsByTooltip(QApplication *app);
