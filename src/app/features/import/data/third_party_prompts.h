#pragma once

#include "foundation/state/not_wired.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QObject;

// The dialogs the import sources open over the page while connecting. Each gives nothing when
// the user cancels. The screens provide them; tests answer them by hand.
class ThirdPartyPrompts
{
public:
    virtual ~ThirdPartyPrompts() = default;
    // The open dialog for one file of any type; its path.
    virtual QCoro::Task<std::optional<QString>> pickKeePassFile(QPointer<QObject> context) = 0;
    // The KeePass master password as typed, for the file at `path`.
    virtual QCoro::Task<std::optional<QString>> askKeePassPassword(QPointer<QObject> context, QString path) = 0;
    // The 1Password account URL and e-mail, both trimmed.
    virtual QCoro::Task<std::optional<std::pair<QString, QString>>> askOnePasswordAccount(
        QPointer<QObject> context) = 0;
    // The Proton account e-mail (trimmed) and password (as typed).
    virtual QCoro::Task<std::optional<std::pair<QString, QString>>> askProtonPassAccount(QPointer<QObject> context) = 0;
};

// The real dialogs are widgets: the application layer supplies them.
inline const Provider<ThirdPartyPrompts> thirdPartyPromptsProvider{
    notWired<ThirdPartyPrompts>("thirdPartyPromptsProvider")};
