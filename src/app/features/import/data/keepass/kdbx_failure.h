#pragma once

#include "platform/platform_error.h"

// The failures of the KeePass reader, one code per kind the user can act on.
namespace KdbxFailure {
[[noreturn]] void notADatabase();
[[noreturn]] void unsupported(const QString &what);
[[noreturn]] void wrongPassword();
[[noreturn]] void corrupt(const QString &what);
[[noreturn]] void kdfOutOfRange();
} // namespace KdbxFailure
