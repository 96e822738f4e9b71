#pragma once

#include "features/import/domain/third_party_provider_type.h"

#include <QFrame>

class AppLocalizations;
class BusyIndicator;
class QLabel;
class QPushButton;

// The card of one import source: icon, name and connection state; Connect or Disconnect (a
// spinner while its action runs); and, once connected, "Import items".
class ThirdPartyProviderTile : public QFrame
{
    Q_OBJECT
public:
    ThirdPartyProviderTile(ThirdPartyProviderType type, QWidget *parent = nullptr);

    ThirdPartyProviderType type() const { return m_type; }
    void render(bool connected, bool busy);
    void renderTexts(const AppLocalizations &l);

Q_SIGNALS:
    void connectRequested();
    void disconnectRequested();
    void importRequested();

private:
    void renderState();

    ThirdPartyProviderType m_type;
    bool m_connected = false;
    bool m_busy = false;
    QLabel *m_stateIcon;
    QLabel *m_stateText;
    BusyIndicator *m_spinner;
    QPushButton *m_connect;
    QPushButton *m_disconnect;
    QFrame *m_divider;
    QPushButton *m_import;
    QString m_connectedText;
    QString m_notConnectedText;
};
