#pragma once

#include "platform/channel/method_channel.h"

class QMainWindow;

// Registers the platform plug-ins the library reaches. Most are our in-process layers in
// src/platform, reached through their providers; the window control answers on its own
// channel "olvarin/window" ("show", "focus", "close", "isVisible") for the given window.
void registerPlatformPlugins(MethodChannelRegistry &registry, QMainWindow *window);
