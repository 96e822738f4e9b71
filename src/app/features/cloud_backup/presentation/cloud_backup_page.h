#pragma once

#include "core/widgets/service_tiles_page.h"
#include "features/cloud_backup/domain/cloud_provider_type.h"
#include "foundation/state/provider_container.h"

#include <QMap>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>

class AppLocalizations;
class CloudBackupPageBackend;
class CloudProviderTile;

// "Cloud Backup": one tile per cloud storage service with its connection state, connect and
// disconnect, and the backup of the local vault's database to it and the restore from it.
// Opened full-screen over its host without arguments.
class CloudBackupPage : public ServiceTilesPage
{
    Q_OBJECT
public:
    struct State
    {
        // The types with an operation under way.
        QSet<CloudProviderType> busy;
        // Those of them whose operation is a browser sign-in, which the user may cancel.
        QSet<CloudProviderType> signingIn;
    };

    CloudBackupPage(QWidget *host, ProviderContainer &container);
    // The entry the settings page links to.
    static CloudBackupPage *open(QWidget *host, ProviderContainer &container);

    const State &state() const { return m_state; }
    CloudProviderTile *tile(CloudProviderType type) const { return m_tiles.value(type); }

    QCoro::Task<> connectProvider(CloudProviderType type);
    // The app registration dialog of an OAuth service; true when its client id was saved.
    QCoro::Task<bool> editClientId(CloudProviderType type);
    // Stops the type's browser sign-in at once; its tile becomes available again.
    void cancelSignIn(CloudProviderType type);
    QCoro::Task<> disconnectProvider(CloudProviderType type);
    QCoro::Task<> backUp(CloudProviderType type);
    QCoro::Task<> restoreBackup(CloudProviderType type);

private:
    void render();
    void renderTexts(const AppLocalizations &l);
    void mark(CloudProviderType type, bool busy, bool signingIn = false);
    QCoro::Task<bool> confirm(QString title, QString body, QString yes, bool destructive);

    // Lives in the root container, which outlives the page and its operations.
    CloudBackupPageBackend *m_backend;
    State m_state;
    QMap<CloudProviderType, CloudProviderTile *> m_tiles;
    // Sign-ins the user cancelled: their failure is no news to them.
    QSet<CloudProviderType> m_cancelledSignIns;
};
