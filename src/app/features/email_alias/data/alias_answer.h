#pragma once

#include <QByteArray>
#include <QString>

// The alias address in an answer of an alias service; an empty text when the answer has none
// where the service puts it. Throws JsonTypeError when the body is not a JSON object or the
// member is of another type.
namespace AliasAnswer {

// AnonAddy: {"data": {"email": "…", …}}.
QString addyEmail(const QByteArray &body);
// SimpleLogin: {"email": "…", …}.
QString simpleLoginEmail(const QByteArray &body);

} // namespace AliasAnswer
