#pragma once

#include "features/local_vault/presentation/local_page_base.h"
#include "features/vault_modes/domain/vault_mode.h"

#include <QCoroTask>

class ProviderContainer;
class QLabel;
class QPushButton;

// First-run choice between a server and a local vault. Choosing stores the mode and reads it
// again (switchVaultMode); the router then replaces this page.
class ModePickerPage : public LocalPageBase
{
    Q_OBJECT
public:
    explicit ModePickerPage(ProviderContainer &container, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    // Returns when the mode is stored; a second call while one runs stores nothing.
    QCoro::Task<> pickMode(VaultMode mode);

protected:
    void retranslate(const AppLocalizations &l10n) override;

private:
    QPushButton *addModeCard(const QString &objectName, const QString &icon, VaultMode mode);

    ProviderContainer &m_container;
    bool m_busy = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_serverCard;
    QPushButton *m_localCard;
};
