/*
 * Fetches the audit log page by page and publishes the outcome as the notifier's state. The public
 * operations work out a filter, page and page size and pass them to load(), which wraps fetch() in
 * a loading state and a final page or error; build() calls fetch() directly for the first page.
 * m_lastLoaded keeps the last good page for the times when the state has none. build() and load()
 * compare m_session from before and after their wait, so that an answer of an ended session is not
 * kept.
 */
#include "features/audit_log/domain/audit_log_notifier.h"

#include "core/network/http_client_provider.h"
#include "core/storage/secure_storage_service.h"
#include "features/audit_log/data/audit_log_answer.h"
#include "features/vault/domain/vault_session_end.h"

#include <QPointer>

QCoro::Task<AuditLogPageData> AuditLogNotifier::build()
{
    // Lasts as long as this build: the invalidation below ends it, the next build starts anew.
    onServerVaultSessionEnd(ref(), [this] {
        ++m_session;
        m_lastLoaded.reset();
        setState(AsyncValue<AuditLogPageData>::data(AuditLogPageData()));
        ref().invalidateSelf();
    });
    // The notifier may be gone or its session over when the wait ends. self has to be tested
    // first, since m_session is a member.
    QPointer<AuditLogNotifier> self(this);
    const quint64 session = m_session;
    QCoro::Task<AuditLogPageData> fetching = fetch(std::nullopt, 1, kDefaultPageSize);
    AuditLogPageData first = co_await fetching;
    if (self && session == m_session)
        m_lastLoaded = first;
    co_return first;
}

std::optional<AuditLogPageData> AuditLogNotifier::current() const
{
    return state().valueOrNull() ? state().valueOrNull() : m_lastLoaded;
}

QCoro::Task<AuditLogPageData> AuditLogNotifier::fetch(std::optional<QString> action, int page, int pageSize)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    // Shared ownership keeps the client alive across the waits. The ref is used only before the
    // first co_await, so the rest of the coroutine touches no member of the notifier.
    const auto client = ref().read(httpClientProvider).shared_from_this();
    QCoro::Task<std::optional<QString>> reading = storage.getAccessToken();
    const std::optional<QString> token = co_await reading;
    if (!token)
        co_return AuditLogPageData();
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + token->toUtf8()}};
    options.query.addQueryItem(QStringLiteral("page"), QString::number(page));
    options.query.addQueryItem(QStringLiteral("pageSize"), QString::number(pageSize));
    // Encoded here so that a reserved character stays part of the value: "a&b" goes in as "a%26b".
    if (action && !action->isEmpty())
        options.query.addQueryItem(QStringLiteral("action"), QString::fromUtf8(QUrl::toPercentEncoding(*action)));
    QCoro::Task<HttpResponse> request = client->get(QStringLiteral("/api/audit"), options);
    const HttpResponse response = co_await request;
    co_return readAuditLogAnswer(response.body, page, pageSize, action);
}

QCoro::Task<> AuditLogNotifier::load(std::optional<QString> action, int page, int pageSize)
{
    QPointer<AuditLogNotifier> self(this);
    const quint64 session = m_session;
    setState(AsyncValue<AuditLogPageData>::loading());
    AsyncValue<AuditLogPageData> next;
    try {
        QCoro::Task<AuditLogPageData> fetching = fetch(action, page, pageSize);
        next = AsyncValue<AuditLogPageData>::data(co_await fetching);
    } catch (...) {
        next = AsyncValue<AuditLogPageData>::error(std::current_exception());
    }
    // A page of a session that has ended is no one's to see.
    if (!self || session != m_session)
        co_return;
    // A failed load leaves m_lastLoaded alone: when page 3 fails after page 2 was shown, refresh()
    // asks for page 2.
    if (next.hasValue())
        m_lastLoaded = next.value();
    setState(std::move(next));
}

QCoro::Task<> AuditLogNotifier::refresh()
{
    const AuditLogPageData last = m_lastLoaded.value_or(AuditLogPageData());
    return load(last.action, last.page, last.pageSize);
}

QCoro::Task<> AuditLogNotifier::goToPage(int page)
{
    if (page < 1)
        return []() -> QCoro::Task<> { co_return; }();
    const std::optional<AuditLogPageData> now = current();
    return load(now ? now->action : std::nullopt, page, now ? now->pageSize : kDefaultPageSize);
}

QCoro::Task<> AuditLogNotifier::nextPage()
{
    // Goes by the state alone, not by current(), so nothing happens when the state holds no page.
    // With 120 entries at 50 a page there are 3 pages, and on page 3 the call just returns a
    // finished task.
    const std::optional<AuditLogPageData> now = state().valueOrNull();
    if (!now || !now->hasNextPage())
        return []() -> QCoro::Task<> { co_return; }();
    return goToPage(now->page + 1);
}

QCoro::Task<> AuditLogNotifier::previousPage()
{
    const std::optional<AuditLogPageData> now = state().valueOrNull();
    if (!now || now->page <= 1)
        return []() -> QCoro::Task<> { co_return; }();
    return goToPage(now->page - 1);
}

// Starts at page 1 because the old page number may lie beyond the end of the filtered log; the
// page size stays.
QCoro::Task<> AuditLogNotifier::setActionFilter(std::optional<QString> action)
{
    const std::optional<AuditLogPageData> now = current();
    return load(std::move(action), 1, now ? now->pageSize : kDefaultPageSize);
}
