#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/state.h"

#include <QPointer>

class AppLocalizations;
class PageStateFrame;
class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
struct AuditEntryText;
struct AuditLogPageData;

// "Audit log": the account's recorded events one page at a time, with a filter on the action,
// paging controls and a refresh action. Opened over another page (the settings page) without
// arguments; it shows the audit log holder's state, which outlives the page.
class AuditLogPage : public AppBarPage
{
    Q_OBJECT
public:
    AuditLogPage(QWidget *host, ProviderContainer &container);

    static AuditLogPage *open(QWidget *host, ProviderContainer &container);

private:
    void render();
    void renderPage(const AuditLogPageData &data, const AppLocalizations &l);
    QWidget *entryTile(const AuditEntryText &text, const QString &action, QWidget *parent);

    ProviderContainer &m_container;
    QToolButton *m_refresh;
    PageStateFrame *m_frame;
    QLabel *m_filterLabel;
    QComboBox *m_filter;
    QVBoxLayout *m_entriesHolder;
    QPointer<QWidget> m_entries;
    QLabel *m_pageInfo;
    QToolButton *m_previous;
    QToolButton *m_next;
    const AppLocalizations *m_l = nullptr;
    ProviderSubscription m_watch;
};
