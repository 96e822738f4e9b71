#pragma once

#include "core/widgets/connection_tile.h"
#include "features/cloud_backup/domain/cloud_provider_type.h"

class AppLocalizations;
class QPushButton;
class QToolButton;

// The card of one cloud storage service: its mark, name and connection state, Connect or
// Disconnect, and once connected "Back up now" and "Restore from cloud". An OAuth service's card
// also opens its app registration; while its browser sign-in runs, it offers Cancel.
class CloudProviderTile : public ConnectionTile
{
    Q_OBJECT
public:
    CloudProviderTile(CloudProviderType type, QWidget *parent = nullptr);

    CloudProviderType type() const { return m_type; }
    void renderTexts(const AppLocalizations &l);
    // signingIn: the busy operation is a browser sign-in, which the user may cancel.
    void render(bool connected, bool busy, bool signingIn);

Q_SIGNALS:
    void backupRequested();
    void restoreRequested();
    void clientIdRequested();
    void cancelSignInRequested();

protected:
    void renderColours() override;

private:
    CloudProviderType m_type;
    QPushButton *m_backup;
    QPushButton *m_restore;
    QPushButton *m_cancelSignIn;
    QToolButton *m_clientId = nullptr; // OAuth services only
};
