#pragma once

#include <functional>

class QWidget;

// Calls `callback` once the widget's window has drawn its next frame, so that start-up work
// does not delay what the user sees first. A window not on screen yet (or none) gives the
// callback at the next turn of the event loop. Nothing is called once the widget is gone.
void callAfterNextFrame(QWidget *widget, std::function<void()> callback);
