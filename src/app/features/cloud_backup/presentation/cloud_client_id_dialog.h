#pragma once

#include "features/cloud_backup/domain/cloud_provider_type.h"

#include <QDialog>

class AppLocalizations;
class QLineEdit;

// The app registration of one OAuth service (Google Drive, OneDrive, Dropbox): why the service
// needs one, the loopback redirect address to register, and the client id it gave, to enter,
// change or (left empty) remove. Accepted with "Save".
class CloudClientIdDialog : public QDialog
{
    Q_OBJECT
public:
    // The redirect address the services must allow: the loopback listener's host, without port
    // or path (the port is chosen anew at each sign-in).
    static inline const QString kRedirectAddress = QStringLiteral("http://127.0.0.1");

    CloudClientIdDialog(QWidget *parent, const AppLocalizations &l, CloudProviderType type, const QString &clientId);

    // What "Save" keeps: the field, trimmed.
    QString clientId() const;
    QLineEdit *clientIdField() const { return m_clientId; }

private:
    QLineEdit *m_clientId;
};
