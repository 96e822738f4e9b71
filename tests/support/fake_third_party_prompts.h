/*
 * Each dialog method takes the next entry off its own list, so a test queues answers in the order
 * in which the calls will come, and can queue an empty optional to cancel one call and still
 * answer the next.
 */
#pragma once

#include "features/import/data/third_party_prompts.h"

#include <QList>

// Answers the import sources' dialogs from lists a test fills; an empty list answers "cancelled".
// Counts how often each dialog was asked for.
class FakeThirdPartyPrompts : public ThirdPartyPrompts
{
public:
    QList<std::optional<QString>> files;
    QList<std::optional<QString>> passwords;
    QList<std::optional<std::pair<QString, QString>>> accounts;
    QList<std::optional<std::pair<QString, QString>>> protonAccounts;
    QStringList passwordAskedFor;
    int accountAsked = 0;
    int protonAccountAsked = 0;

    QCoro::Task<std::optional<QString>> pickKeePassFile(QPointer<QObject>) override
    {
        // The emptiness check comes first because takeFirst needs a list with an entry.
        co_return files.isEmpty() ? std::nullopt : files.takeFirst();
    }
    QCoro::Task<std::optional<QString>> askKeePassPassword(QPointer<QObject>, QString path) override
    {
        // Recorded before the answer is chosen, so a cancelled prompt is listed with its path too.
        passwordAskedFor.append(path);
        co_return passwords.isEmpty() ? std::nullopt : passwords.takeFirst();
    }
    QCoro::Task<std::optional<std::pair<QString, QString>>> askOnePasswordAccount(QPointer<QObject>) override
    {
        ++accountAsked;
        co_return accounts.isEmpty() ? std::nullopt : accounts.takeFirst();
    }
    QCoro::Task<std::optional<std::pair<QString, QString>>> askProtonPassAccount(QPointer<QObject>) override
    {
        ++protonAccountAsked;
        co_return protonAccounts.isEmpty() ? std::nullopt : protonAccounts.takeFirst();
    }
};
