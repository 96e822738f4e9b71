/*
 * Connects the lists on the secrets manager's screens with the repository. Each change notes the
 * session number, awaits the server and then reloads its own list through refreshAfterChange,
 * which does nothing if a lock or sign-out raised the number meanwhile. A change the server
 * refuses throws to the caller before any reload; a reload that fails ends up in the list's state
 * instead.
 */
#include "features/secrets_manager/domain/secrets_notifiers.h"

const Family<AsyncNotifierProvider<SecretsListNotifier>, QString> secretsListProvider{
    [](Ref &, const QString &projectId) { return std::make_shared<SecretsListNotifier>(projectId); }};

std::optional<QString> SecretsListNotifier::listProject() const
{
    // The repository takes "no project" as an absent value, the family key as an empty text: ""
    // becomes nullopt, "p1" stays "p1".
    return m_projectId.isEmpty() ? std::nullopt : std::optional<QString>(m_projectId);
}

QCoro::Task<QList<Secret>> SecretsListNotifier::fetch()
{
    return ref().read(secretsRepositoryProvider).listSecrets(listProject());
}

QCoro::Task<Secret> SecretsListNotifier::create(QString key, std::optional<QString> note,
                                                std::optional<QString> projectId, QString value)
{
    // Must be read before the wait: afterwards it would already be the new number, and the
    // comparison in refreshAfterChange could no longer notice that the session ended.
    const quint64 session = currentSession();
    Secret created = co_await ref()
                         .read(secretsRepositoryProvider)
                         .createSecret(key, note, projectId ? projectId : listProject(), value);
    co_await refreshAfterChange(session);
    co_return created;
}

QCoro::Task<> SecretsListNotifier::save(QString id, QString key, std::optional<QString> note,
                                        std::optional<QString> projectId, QString value)
{
    const quint64 session = currentSession();
    // Unlike in create, a missing project is passed on as missing and not replaced by the list's
    // own.
    co_await ref().read(secretsRepositoryProvider).updateSecret(id, key, note, projectId, value);
    co_await refreshAfterChange(session);
}

QCoro::Task<> SecretsListNotifier::remove(QString id)
{
    const quint64 session = currentSession();
    co_await ref().read(secretsRepositoryProvider).deleteSecret(id);
    co_await refreshAfterChange(session);
}

QCoro::Task<QList<SecretsProject>> SecretsProjectsNotifier::fetch()
{
    return ref().read(secretsRepositoryProvider).listProjects();
}

QCoro::Task<SecretsProject> SecretsProjectsNotifier::create(QString name)
{
    const quint64 session = currentSession();
    SecretsProject created = co_await ref().read(secretsRepositoryProvider).createProject(name);
    co_await refreshAfterChange(session);
    co_return created;
}

QCoro::Task<> SecretsProjectsNotifier::rename(QString id, QString name)
{
    const quint64 session = currentSession();
    co_await ref().read(secretsRepositoryProvider).updateProject(id, name);
    co_await refreshAfterChange(session);
}

QCoro::Task<> SecretsProjectsNotifier::remove(QString id)
{
    const quint64 session = currentSession();
    // Only the list of projects is reloaded here; the lists of secrets keep their content until
    // they are refreshed or invalidated themselves.
    co_await ref().read(secretsRepositoryProvider).deleteProject(id);
    co_await refreshAfterChange(session);
}

QCoro::Task<QList<MachineAccount>> MachineAccountsNotifier::fetch()
{
    return ref().read(secretsRepositoryProvider).listMachineAccounts();
}

QCoro::Task<MachineAccountWithToken> MachineAccountsNotifier::create(std::optional<QDateTime> expiry, QString name,
                                                                     QStringList projectIds)
{
    const quint64 session = currentSession();
    MachineAccountWithToken created =
        co_await ref().read(secretsRepositoryProvider).createMachineAccount(expiry, name, projectIds);
    // The token in `created` cannot be fetched again. It still reaches the caller when this reload
    // fails, because refresh() keeps the failure in the list's state and does not throw.
    co_await refreshAfterChange(session);
    co_return created;
}

QCoro::Task<> MachineAccountsNotifier::save(bool disabled, QString id)
{
    const quint64 session = currentSession();
    co_await ref().read(secretsRepositoryProvider).updateMachineAccount(disabled, id);
    co_await refreshAfterChange(session);
}

QCoro::Task<> MachineAccountsNotifier::remove(QString id)
{
    const quint64 session = currentSession();
    co_await ref().read(secretsRepositoryProvider).deleteMachineAccount(id);
    co_await refreshAfterChange(session);
}
