/*
 * Classifies why fetching a sync answer failed. Failures travel as std::exception_ptr, whose
 * content can only be examined by rethrowing it and catching by type. named() swaps certain HTTP
 * failures for coded ones, while isOutOfReach() and log() take either form, and no state is kept
 * between calls.
 */
#include "features/server_vault/data/sync_fetch_failure.h"

#include "core/coded_failures.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/vault/domain/vault_logging.h"

namespace SyncFetch {

namespace {

bool isJsonType(const QByteArray &contentType)
{
    // A substring match on the lower-cased value, so "application/problem+json; charset=utf-8"
    // counts as JSON too.
    return contentType.toLower().contains("json");
}

} // namespace

bool isForeignAnswer(const HttpResponse &response)
{
    // A server's API always declares JSON; a portal answers with a page. An answer that says
    // nothing of its type is taken for a page only when it looks like one.
    const QByteArray type = response.header("Content-Type");
    if (!type.isEmpty())
        return !isJsonType(type);
    // An untyped empty body gives false, so it is not taken for a page.
    return response.body.trimmed().startsWith('<');
}

bool isForeignAnswer(const HttpException &failure)
{
    // The client follows no redirect; the API never answers with one.
    const int status = failure.status();
    return failure.kind() == HttpException::Kind::BadResponse && status >= 300 && status < 400;
}

// `failure` must hold an exception, since rethrowing a null pointer is undefined. What matches no
// case comes back as the same pointer, its type and details intact.
std::exception_ptr named(std::exception_ptr failure, qint64 maxBodyBytes)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpException &e) {
        // Waited time is rounded to whole seconds, at least 1: 1499 ms gives 1, 1500 gives 2, and
        // 200 gives 0, raised to 1.
        if (e.kind() == HttpException::Kind::ReceiveTimeout)
            return std::make_exception_ptr(
                DetailedException(kTimedOutCode, QString::number(std::max<qint64>(1, (e.waitedMs() + 500) / 1000))));
        if (e.kind() == HttpException::Kind::ResponseTooLarge)
            return std::make_exception_ptr(DetailedException(kTooLargeCode, QString::number(maxBodyBytes)));
        if (isForeignAnswer(e))
            return std::make_exception_ptr(CodedException(kUnrecognisedCode));
    } catch (...) {
    }
    return failure;
}

bool isOutOfReach(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpException &e) {
        return isForeignAnswer(e) || VaultApiClient::isUnreachable(failure);
    } catch (const CodedException &e) {
        // kTooLargeCode gives false: a server whose answer was too big was reached.
        return e.code() == kTimedOutCode || e.code() == kUnrecognisedCode;
    } catch (...) {
    }
    return false;
}

void log(const std::exception_ptr &failure, qint64 waitedMs)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpException &e) {
        qCWarning(lcVaultRepo).noquote() << "sync fetch failed:" << HttpException::kindName(e.kind())
                                         << QString::fromLatin1(e.request().method) << e.request().path << "status"
                                         << e.status() << "after" << waitedMs << "ms"
                                         << (e.detail().isEmpty() ? QString() : QStringLiteral("(%1)").arg(e.detail()));
    } catch (const CodedException &e) {
        // No request is read from a coded failure, so the method and path are written out here.
        qCWarning(lcVaultRepo).noquote() << "sync fetch failed:" << e.code() << "GET /api/sync after" << waitedMs
                                         << "ms";
    } catch (...) {
        qCWarning(lcVaultRepo).noquote() << "sync fetch failed";
    }
}

} // namespace SyncFetch
