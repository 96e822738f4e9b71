/*
 * Tells the API's own answers from foreign ones by content type and by parsing the body.
 */
#include "core/network/api_answer.h"

#include "core/core_logging.h"
#include "core/errors.h"

#include <QJsonDocument>

namespace ApiAnswer {

bool isApis(const HttpResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return true;
    const QByteArray type = response.header("Content-Type");
    // A missing type is left to the parser; "application/problem+json" passes, "text/html" fails
    // even around valid JSON.
    if (!type.isEmpty() && !type.toLower().contains("json"))
        return false;
    QJsonParseError error{};
    QJsonDocument::fromJson(response.body, &error);
    return error.error == QJsonParseError::NoError;
}

const HttpResponse &required(const HttpResponse &response, const char *what)
{
    // The caller's own object is returned by reference, so it must outlive the result.
    if (isApis(response))
        return response;
    qCWarning(lcFailure).noquote() << what << "was answered by something other than the server; nothing changed";
    throw CodedException(kUnrecognisedCode);
}

} // namespace ApiAnswer
