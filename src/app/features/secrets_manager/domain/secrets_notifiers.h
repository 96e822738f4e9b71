#pragma once

#include "features/secrets_manager/data/secrets_repository.h"
#include "features/vault/domain/vault_session_end.h"
#include "foundation/state/provider_family.h"
#include "foundation/state/state.h"

#include <QPointer>

// A list fetched from the server that a screen can reload: loading, then the list or the failure.
// A lock or sign-out drops the list, decrypted values and all, and every answer still on its way.
template<typename T>
class ReloadableList : public AsyncNotifier<QList<T>>
{
public:
    QCoro::Task<> refresh()
    {
        // The holder goes with its container; an answer arriving after that has no list to set.
        QPointer<QObject> self(this);
        const quint64 session = m_session;
        this->setState(AsyncValue<QList<T>>::loading());
        std::exception_ptr failure;
        try {
            QList<T> list = co_await fetch();
            if (self && session == m_session)
                this->setState(AsyncValue<QList<T>>::data(std::move(list)));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && session == m_session)
            this->setState(AsyncValue<QList<T>>::error(failure));
    }

protected:
    // The list as the server has it now.
    virtual QCoro::Task<QList<T>> fetch() = 0;

    QCoro::Task<QList<T>> build() override
    {
        // Lasts as long as this build: the invalidation below ends it, the next build starts anew.
        onServerVaultSessionEnd(this->ref(), [this] {
            ++m_session;
            this->setState(AsyncValue<QList<T>>::data({}));
            this->ref().invalidateSelf();
        });
        return fetch();
    }

    // Reloads the list after a change, unless the session it was made in has ended meanwhile.
    QCoro::Task<> refreshAfterChange(quint64 session)
    {
        if (session != m_session)
            co_return;
        co_await refresh();
    }

    quint64 currentSession() const { return m_session; }

private:
    quint64 m_session = 0;
};

// The secrets of one project, or all the user's secrets (empty project id).
class SecretsListNotifier : public ReloadableList<Secret>
{
public:
    explicit SecretsListNotifier(QString projectId) : m_projectId(std::move(projectId)) {}

    // Without a project the list's own project applies, so a secret created on a project's
    // page always lands in that project.
    QCoro::Task<Secret> create(QString key, std::optional<QString> note, std::optional<QString> projectId,
                               QString value);
    QCoro::Task<> save(QString id, QString key, std::optional<QString> note, std::optional<QString> projectId,
                       QString value);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<Secret>> fetch() override;

private:
    std::optional<QString> listProject() const;
    QString m_projectId;
};

class SecretsProjectsNotifier : public ReloadableList<SecretsProject>
{
public:
    QCoro::Task<SecretsProject> create(QString name);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<SecretsProject>> fetch() override;
};

class MachineAccountsNotifier : public ReloadableList<MachineAccount>
{
public:
    QCoro::Task<MachineAccountWithToken> create(std::optional<QDateTime> expiry, QString name, QStringList projectIds);
    QCoro::Task<> save(bool disabled, QString id);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<MachineAccount>> fetch() override;
};

// Keyed by project id; the empty id is the list of all secrets. The secrets manager's page
// invalidates the lists it shows when it opens, so each opening fetches them anew. Defined in
// the library alone: an inline family would be destroyed once by every module that uses it.
extern const Family<AsyncNotifierProvider<SecretsListNotifier>, QString> secretsListProvider;
inline const AsyncNotifierProvider<SecretsProjectsNotifier> secretsProjectsProvider;
inline const AsyncNotifierProvider<MachineAccountsNotifier> machineAccountsProvider;
