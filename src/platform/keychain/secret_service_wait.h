#pragma once

#include "platform/keychain/keychain_backend.h"

#include <QDBusConnection>
#include <QString>

#include <qcoro/qcorotask.h>

// Why a Secret Service (freedesktop.org's keyring interface) on `bus` under `serviceName` keeps a
// call waiting, asked through the interface itself: no default collection means the service asks
// for the password of a new keyring, a locked default collection that it asks for the unlock
// password; a service that answers neither question in a few seconds does not answer.
QCoro::Task<KeychainWait> secretServiceWait(QDBusConnection bus, QString serviceName);
