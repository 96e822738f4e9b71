#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/provider_container.h"

#include <qcoro/qcorotask.h>

class AppLocalizations;
class PageStateFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;
struct PasskeyCredential;

// "Manage passkeys": the account's passkeys, one card each, with a way to add one through the
// platform's authenticator and to delete one. Opened over another page without arguments; the
// list lives on in its holder, so a reopened page shows it at once without reloading.
class PasskeyManagementPage : public AppBarPage
{
    Q_OBJECT
public:
    PasskeyManagementPage(QWidget *host, ProviderContainer &container);

    static PasskeyManagementPage *open(QWidget *host, ProviderContainer &container);

private:
    void render();
    QWidget *passkeyCard(const PasskeyCredential &credential, const AppLocalizations &l);
    QCoro::Task<> addPasskey();
    QCoro::Task<> deletePasskey(PasskeyCredential credential);

    ProviderContainer &m_container;
    bool m_supported = false;
    QWidget *m_addButton = nullptr;
    QWidget *m_unsupportedBanner = nullptr;
    PageStateFrame *m_frame;
    QVBoxLayout *m_listArea;
    const AppLocalizations *m_l = nullptr;
    ProviderSubscription m_listWatch;
};
