#pragma once

// The brightness the user chose for the screens; the theme (core/theme) turns it into colours.
enum class ThemeMode { System, Light, Dark };
