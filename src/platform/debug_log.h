#pragma once

// Diagnostic lines go through Qt's logging categories, one per subsystem, each named after the
// tag its lines show on stderr ("Crypto", "VaultRepo"). A layer or feature declares its own in a
// small *_logging.h header (platform/platform_logging.h, core/core_logging.h,
// features/<name>/domain/<name>_logging.h) and logs with qCDebug for tracing, qCInfo for notable
// events and qCWarning for failures; a message is built only when its category is on. Our names
// start with a capital letter, which tells them from Qt's and the libraries' lower-case ones.
// Every level is on by default; QT_LOGGING_RULES turns a category or a level off. Never log a
// secret.

// Makes every line on stderr read "[Tag] message" ("message" alone for Qt's default category).
// QT_MESSAGE_PATTERN, when set, still wins. Called once, first thing in main().
void useTaggedLogLines();
