#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/state.h"

#include <QHash>
#include <QPointer>

#include <vector>

class AppLocalizations;
class PageStateFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
struct VaultHealthReport;

// "Password Health": the report's score, counts and issue lists with the breach check, then the
// URL-safety and dark-web sections, which need a server: in local vault mode one line says so
// in their place. Opened over another page (the settings page) without arguments; it keeps no
// state of its own and shows the reports as their holders have them.
class PasswordHealthPage : public AppBarPage
{
    Q_OBJECT
public:
    PasswordHealthPage(QWidget *host, ProviderContainer &container);

    // Opens the page over `host`.
    static PasswordHealthPage *open(QWidget *host, ProviderContainer &container);

private:
    void render();
    void renderBody(const VaultHealthReport &report, const AppLocalizations &l);
    void renderLoading(const AppLocalizations &l);
    // Keeps what the user opened or closed while the page is shown.
    void remember(class ExpandableCard *card);

    ProviderContainer &m_container;
    QToolButton *m_refresh;
    PageStateFrame *m_frame;
    QLabel *m_progressText;
    QProgressBar *m_progressBar;
    QVBoxLayout *m_bodyHolder;
    QPointer<QWidget> m_body;
    QHash<QString, bool> m_expanded;
    const AppLocalizations *m_l = nullptr;
    std::vector<ProviderSubscription> m_watched;
};
