/*
 * Collects the stored names that separate parts of the program register, and tells whether a
 * stored preference is among them. add() merges lists into one mutex-guarded registry, all()
 * copies it out, and ownsPreference() tests a key against such a copy. Keys registered after a
 * call are not in its answer.
 */
#include "core/storage/owned_storage_registry.h"

#include <QMutex>

namespace {

// Filled while the library's file-scope registrations run, read afterwards.
struct Registry
{
    QMutex mutex;
    OwnedStorageKeys keys;
};

Registry &registry()
{
    // Created on first use, so registrations in other source files may run before this file's own
    // statics are set up.
    static Registry instance;
    return instance;
}

void appendNew(QStringList &to, const QStringList &from)
{
    for (const QString &key : from) {
        // An empty prefix would match every key in ownsPreference(), so empty texts are dropped.
        if (!key.isEmpty() && !to.contains(key))
            to.append(key);
    }
}

} // namespace

void OwnedStorageRegistry::add(const OwnedStorageKeys &keys)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    appendNew(r.keys.keychainKeys, keys.keychainKeys);
    appendNew(r.keys.preferenceKeys, keys.preferenceKeys);
    appendNew(r.keys.preferencePrefixes, keys.preferencePrefixes);
}

OwnedStorageKeys OwnedStorageRegistry::all()
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    return r.keys;
}

bool OwnedStorageRegistry::ownsPreference(const QString &key)
{
    const OwnedStorageKeys keys = all();
    if (keys.preferenceKeys.contains(key))
        return true;
    for (const QString &prefix : keys.preferencePrefixes) {
        if (key.startsWith(prefix))
            return true;
    }
    return false;
}
