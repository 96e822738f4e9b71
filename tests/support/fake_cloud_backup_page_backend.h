/*
 * Stands in for the cloud services behind the backup page: an operation logs its call, may wait in
 * hold(), then throws the failure text set for it or succeeds with data from the public fields.
 * Waiting operations all hang on one signal, so release() resumes them together, whatever their
 * kind. Tests change the fields between calls, and the page reads them back through the overridden
 * methods.
 */
#pragma once

#include "core/errors.h"
#include "features/cloud_backup/presentation/cloud_backup_page_backend.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorosignal.h>

// The cloud backup page's operations with answers a test sets. Failures are thrown as coded
// failures with the text given; an operation can be held until release() is called.
class FakeCloudBackupPageBackend : public CloudBackupPageBackend
{
    Q_OBJECT
public:
    CloudBackupStatusView view{CloudBackupStatusView::Status::Loaded,
                               {},
                               {{CloudProviderType::GoogleDrive, false},
                                {CloudProviderType::OneDrive, false},
                                {CloudProviderType::Dropbox, false},
                                {CloudProviderType::Mega, false},
                                {CloudProviderType::ICloud, false}}};
    int refreshes = 0;
    // The OAuth services' client ids; a service missing here has none.
    QMap<CloudProviderType, QString> clientIds{{CloudProviderType::GoogleDrive, QStringLiteral("google-client")},
                                               {CloudProviderType::OneDrive, QStringLiteral("onedrive-client")},
                                               {CloudProviderType::Dropbox, QStringLiteral("dropbox-client")}};
    QStringList
        calls; // "authenticate dropbox", "clientId Dropbox = abc", "cancel Dropbox", "megaLogin a@b.c", "upload mega", "list mega", "restore mega H1", "lock"
    QMap<CloudProviderType, QList<CloudBackupFile>> backups;
    bool vaultExists = true;
    QString authFailure, megaFailure, uploadFailure, listFailure, restoreFailure, signOutFailure;
    // Operations of these kinds wait for release(): "authenticate", "list", "upload", "restore",
    // "megaLogin". A held sign-in also ends when it is cancelled, failing as cancelled.
    QStringList held;

    void release() { Q_EMIT released(); }

    CloudBackupStatusView status() const override { return view; }
    void refreshStatus() override
    {
        // The view is announced as it stands, so a test edits it before the refresh.
        ++refreshes;
        Q_EMIT statusChanged();
    }
    QString clientId(CloudProviderType type) const override { return clientIds.value(type); }
    void setClientId(CloudProviderType type, QString clientId) override
    {
        // The log keeps the id as passed while the map keeps it trimmed: " abc " is logged with
        // its blanks and stored as "abc". A blank id removes the entry, so clientId() returns an
        // empty string again.
        calls << QStringLiteral("clientId ") + cloudProviderDisplayName(type) + QStringLiteral(" = ") + clientId;
        if (clientId.trimmed().isEmpty())
            clientIds.remove(type);
        else
            clientIds[type] = clientId.trimmed();
    }
    QCoro::Task<> authenticate(CloudProviderType type) override
    {
        calls << QStringLiteral("authenticate ") + cloudProviderDisplayName(type);
        co_await hold(QStringLiteral("authenticate"));
        // Taking the mark out makes a cancellation count for one sign-in, and it wins over
        // authFailure. Success leaves the view's connected state alone, unlike megaLogin().
        if (m_cancelled.remove(type))
            throw CodedException(QStringLiteral("OAuth sign-in failed: cancelled"));
        failIf(authFailure);
    }
    void cancelSignIn(CloudProviderType type) override
    {
        calls << QStringLiteral("cancel ") + cloudProviderDisplayName(type);
        // The mark must be set before release(), because the signal resumes the waiting sign-in,
        // which looks for it. With no sign-in waiting, the mark stays and fails the next
        // authenticate() for that service.
        m_cancelled.insert(type);
        release();
    }
    QCoro::Task<> signOut(CloudProviderType type) override
    {
        calls << QStringLiteral("signOut ") + cloudProviderDisplayName(type);
        // Thrown before the view changes, so a failed sign-out leaves the service connected.
        failIf(signOutFailure);
        view.connected[type] = false;
        co_return;
    }
    QCoro::Task<> megaLogin(QString email, QString password) override
    {
        // The password is logged after the e-mail, so a test can check both.
        calls << QStringLiteral("megaLogin ") + email + QLatin1Char(' ') + password;
        co_await hold(QStringLiteral("megaLogin"));
        failIf(megaFailure);
        view.connected[CloudProviderType::Mega] = true;
    }
    bool hasVaultDatabase() const override { return vaultExists; }
    QCoro::Task<> uploadBackup(CloudProviderType type) override
    {
        calls << QStringLiteral("upload ") + cloudProviderDisplayName(type);
        co_await hold(QStringLiteral("upload"));
        // Read after the wait, so a test can still set or clear the failure while the operation is
        // held.
        failIf(uploadFailure);
    }
    QCoro::Task<QList<CloudBackupFile>> listBackups(CloudProviderType type) override
    {
        calls << QStringLiteral("list ") + cloudProviderDisplayName(type);
        co_await hold(QStringLiteral("list"));
        failIf(listFailure);
        // A service without an entry gives an empty list, not a failure.
        co_return QList<CloudBackupFile>(backups.value(type));
    }
    QCoro::Task<> restoreBackup(CloudProviderType type, QString id) override
    {
        calls << QStringLiteral("restore ") + cloudProviderDisplayName(type) + QLatin1Char(' ') + id;
        co_await hold(QStringLiteral("restore"));
        failIf(restoreFailure);
    }
    void lockVault() override { calls << QStringLiteral("lock"); }

Q_SIGNALS:
    void released();

private:
    QSet<CloudProviderType> m_cancelled;

    static void failIf(const QString &failure)
    {
        if (!failure.isEmpty())
            throw CodedException(failure);
    }
    // The string is taken by value so that the coroutine owns it while suspended.
    QCoro::Task<> hold(QString kind)
    {
        // Checked once on entry: removing the kind from the list later does not wake an operation
        // already waiting, and a release() sent before the wait is not remembered.
        if (held.contains(kind))
            co_await qCoro(this, &FakeCloudBackupPageBackend::released);
    }
};
