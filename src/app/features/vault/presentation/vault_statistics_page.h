#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/state.h"

#include <QPointer>

class PageStateFrame;
class QVBoxLayout;
struct VaultStatistics;

// "Vault statistics": counts, types, login coverage, activity, attachments, folders,
// organisations and tags of the loaded vault, following it while it decrypts. Opened over another
// page without arguments.
class VaultStatisticsPage : public AppBarPage
{
    Q_OBJECT
public:
    VaultStatisticsPage(QWidget *host, ProviderContainer &container);

    static VaultStatisticsPage *open(QWidget *host, ProviderContainer &container);

    // Figures from decrypted contents are incomplete until every item is decrypted; a vault
    // without any item has nothing left to decrypt.
    static bool isDecryptionPending(const VaultStatistics &statistics);

private:
    void render();
    QWidget *statsBody(const VaultStatistics &statistics);

    ProviderContainer &m_container;
    PageStateFrame *m_frame;
    QVBoxLayout *m_bodyHolder;
    QPointer<QWidget> m_body;
    ProviderSubscription m_watch;
};
