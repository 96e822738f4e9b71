#pragma once

#include "features/secrets_manager/data/secrets_repository.h"
#include "platform/state/provider_family.h"
#include "platform/state/state.h"

// The secrets of one project, or all the user's secrets (empty project id).
class SecretsListNotifier : public AsyncNotifier<QList<Secret>>
{
public:
    explicit SecretsListNotifier(QString projectId) : m_projectId(std::move(projectId)) {}

    QCoro::Task<> refresh();
    // Without a project the list's own project applies, so a secret created on a project's
    // page always lands in that project.
    QCoro::Task<Secret> create(QString key, std::optional<QString> note, std::optional<QString> projectId,
                               QString value);
    QCoro::Task<> save(QString id, QString key, std::optional<QString> note, std::optional<QString> projectId,
                       QString value);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<Secret>> build() override;

private:
    std::optional<QString> listProject() const;
    QString m_projectId;
};

class SecretsProjectsNotifier : public AsyncNotifier<QList<SecretsProject>>
{
public:
    QCoro::Task<> refresh();
    QCoro::Task<SecretsProject> create(QString name);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<SecretsProject>> build() override;
};

class MachineAccountsNotifier : public AsyncNotifier<QList<MachineAccount>>
{
public:
    QCoro::Task<> refresh();
    QCoro::Task<MachineAccountWithToken> create(std::optional<QDateTime> expiry, QString name,
                                                QStringList projectIds);
    QCoro::Task<> save(bool disabled, QString id);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<MachineAccount>> build() override;
};

// Keyed by project id; the empty id is the list of all secrets. The secrets manager's page
// invalidates the lists it shows when it opens, so each opening fetches them anew.
inline const Family<AsyncNotifierProvider<SecretsListNotifier>, QString> secretsListProvider{
    [](Ref &, const QString &projectId) { return std::make_shared<SecretsListNotifier>(projectId); }};
inline const AsyncNotifierProvider<SecretsProjectsNotifier> secretsProjectsProvider;
inline const AsyncNotifierProvider<MachineAccountsNotifier> machineAccountsProvider;
