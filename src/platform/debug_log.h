#pragma once

// Diagnostic lines go through Qt's logging categories, one per subsystem. A category's name is
// "olvarin." and the tag its lines show on stderr ("olvarin.Crypto" shows as "[Crypto]"); the
// prefix tells ours from Qt's and the libraries' categories and lets one rule select them all. A
// layer or feature declares its own in a small *_logging.h header (foundation/foundation_logging.h,
// core/core_logging.h, features/<name>/domain/<name>_logging.h) and logs with qCDebug for
// tracing, qCInfo for notable events and qCWarning for failures; a message is built only when
// its category is on. Warnings and worse are on by default, info and debug off
// (Q_LOGGING_CATEGORY's default level, QtWarningMsg); QT_LOGGING_RULES turns them on
// ("olvarin.*.info=true"). Never log a secret.

// What every category of ours starts with.
inline constexpr char kLogCategoryPrefix[] = "olvarin.";

// Makes every line on stderr read "[Tag] message" ("message" alone for Qt's default category),
// with our categories' prefix left out of the tag. QT_MESSAGE_PATTERN, when set, still wins.
// Called once, first thing in main().
void useTaggedLogLines();
