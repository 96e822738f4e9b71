#include "core/network/announced_length.h"

#include "core/network/http_response.h"

namespace {

bool hasBody(const HttpResponse &response)
{
    if (response.request.method == "HEAD")
        return false;
    const int status = response.status;
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

bool bodyDiffersFromAnnouncedLength(const HttpResponse &response)
{
    if (!hasBody(response))
        return false;
    // With a transfer coding the chunks frame the body, whatever length is announced beside them.
    if (!response.header("Transfer-Encoding").isEmpty())
        return false;
    // A body Qt unpacked (gzip, deflate) has another length than the one announced for the
    // packed bytes; Qt drops the announced length from such an answer.
    const QByteArray announced = response.header("Content-Length").trimmed();
    if (announced.isEmpty())
        return false;
    bool ok = false;
    const qint64 length = announced.toLongLong(&ok);
    return ok && length >= 0 && length != response.body.size();
}
