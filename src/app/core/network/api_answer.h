#pragma once

#include "core/network/http_response.h"

#include <QString>

// How every request that changes data on the server (a vault write, revoking a device, removing
// an emergency contact, deleting a secret, a machine account or a passkey) reads the 2xx answer it
// got: the change counts as done only when the answer is the API's own. A network's sign-in page
// or a proxy's notice also comes with 200, yet the server never saw the change.
namespace ApiAnswer {

// The failure of a change whose answer was not the API's: nothing was changed (text in the
// catalogue).
inline const QString kUnrecognisedCode = QStringLiteral("write_answer_unrecognised");

// True for an empty body, whatever type it is labelled with (the API answers a removal so, and a
// proxy may call that text/html), and for a JSON document that is not declared as anything but
// JSON.
bool isApis(const HttpResponse &response);

// The answer as it came when it is the API's; else throws CodedException(kUnrecognisedCode),
// which the log names with `what` (a route, never a value sent).
const HttpResponse &required(const HttpResponse &response, const char *what);

} // namespace ApiAnswer
