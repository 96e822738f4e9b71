#pragma once

#include "core/widgets/connection_tile.h"
#include "features/cloud_backup/domain/cloud_provider_type.h"

class AppLocalizations;
class QPushButton;

// The card of one cloud storage service: its mark, name and connection state, Connect or
// Disconnect, and once connected "Back up now" and "Restore from cloud".
class CloudProviderTile : public ConnectionTile
{
    Q_OBJECT
public:
    CloudProviderTile(CloudProviderType type, QWidget *parent = nullptr);

    CloudProviderType type() const { return m_type; }
    void renderTexts(const AppLocalizations &l);

Q_SIGNALS:
    void backupRequested();
    void restoreRequested();

protected:
    void renderColours() override;

private:
    CloudProviderType m_type;
    QPushButton *m_backup;
    QPushButton *m_restore;
};
