#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <exception>

class AppLocalizations;

// The one place where a failure becomes a sentence for a person, in their language: each code
// the app raises has a catalogue message; a server's or service's own words come after a
// translated lead-in; anything else gets a generic text. The code and technical detail (method,
// URL without query, status) go to the log, never to the screen.
QString failureText(const AppLocalizations &l, std::exception_ptr failure);

// The failure's code ("backup_cancelled", "keychain_error", …), or an empty text when it has
// none; screens compare codes, never texts.
QString failureCode(std::exception_ptr failure);
bool hasFailureCode(std::exception_ptr failure, QStringView code);
// False for a change that went out and whose answer did not come: it may well be done, and the
// next sync says so; it is told as news, not as an error.
bool isFailure(std::exception_ptr failure);

// Every code that has a message of its own.
QStringList knownFailureCodes();
// The message of one code, as failureText gives it for a CodedException with that code.
QString failureTextOfCode(const AppLocalizations &l, const QString &code, const QString &detail = {});
