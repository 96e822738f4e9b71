#pragma once

#include "features/audit_log/domain/audit_log_page_data.h"
#include "foundation/state/state.h"

#include <QCoro/QCoroTask>

// The audit log, one page at a time, with an optional filter on the action. Lives for the whole
// process: the page, filter and page size stay between visits of the page, until the account's
// session ends: a lock or sign-out drops the log and every answer still on its way, and the next
// look fetches the first page anew. Without a stored access token it shows an empty first page
// and asks nobody. Every fetch sets loading, then the page or the error; errors never leave the
// operations.
class AuditLogNotifier : public AsyncNotifier<AuditLogPageData>
{
public:
    static constexpr int kDefaultPageSize = 50;

    // The last successfully loaded page again (page 1 of all actions when there is none).
    QCoro::Task<> refresh();
    // Below 1 nothing happens.
    QCoro::Task<> goToPage(int page);
    QCoro::Task<> nextPage();
    QCoro::Task<> previousPage();
    // Page 1 with the filter; none: all actions.
    QCoro::Task<> setActionFilter(std::optional<QString> action);

protected:
    QCoro::Task<AuditLogPageData> build() override;

private:
    QCoro::Task<AuditLogPageData> fetch(std::optional<QString> action, int page, int pageSize);
    QCoro::Task<> load(std::optional<QString> action, int page, int pageSize);
    std::optional<AuditLogPageData> current() const;

    std::optional<AuditLogPageData> m_lastLoaded;
    // Grows with every end of the account's session.
    quint64 m_session = 0;
};

inline const AsyncNotifierProvider<AuditLogNotifier> auditLogProvider;
