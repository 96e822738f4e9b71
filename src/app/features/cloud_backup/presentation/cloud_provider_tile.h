#pragma once

#include "features/cloud_backup/domain/cloud_provider_type.h"

#include <QFrame>

class AppLocalizations;
class BusyIndicator;
class QLabel;
class QPushButton;

// The card of one cloud storage service: its mark, name and connection state; Connect or
// Disconnect (a spinner while an operation of it runs); and, once connected, "Back up now" and
// "Restore from cloud", unavailable while it is busy.
class CloudProviderTile : public QFrame
{
    Q_OBJECT
public:
    CloudProviderTile(CloudProviderType type, QWidget *parent = nullptr);

    CloudProviderType type() const { return m_type; }
    void render(bool connected, bool busy);
    void renderTexts(const AppLocalizations &l);

Q_SIGNALS:
    void connectRequested();
    void disconnectRequested();
    void backupRequested();
    void restoreRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderMark();
    void renderState();

    CloudProviderType m_type;
    bool m_connected = false;
    bool m_busy = false;
    QLabel *m_mark;
    QLabel *m_stateIcon;
    QLabel *m_stateText;
    BusyIndicator *m_spinner;
    QPushButton *m_connect;
    QPushButton *m_disconnect;
    QFrame *m_divider;
    QWidget *m_actions;
    QPushButton *m_backup;
    QPushButton *m_restore;
    QString m_connectedText;
    QString m_notConnectedText;
};
