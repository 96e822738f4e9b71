#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What one part of the application keeps outside its databases: keychain entries and
// preferences (exact keys, or every key that begins with a prefix), all under their stored names.
struct OwnedStorageKeys
{
    QStringList keychainKeys;
    QStringList preferenceKeys;
    QStringList preferencePrefixes;
};

// The one list of everything the application keeps in the keychain and the preferences store.
// A feature that stores an entry of its own adds its keys here (a file-scope
// OwnedStorageRegistration next to the code that writes them), so that erasing this device's
// data finds every entry without knowing the features.
class OwnedStorageRegistry
{
public:
    static void add(const OwnedStorageKeys &keys);
    // Every key added so far, each once.
    static OwnedStorageKeys all();
    // True when a stored preference key is one of the registered keys or has a registered prefix.
    static bool ownsPreference(const QString &key);
};

struct OwnedStorageRegistration
{
    explicit OwnedStorageRegistration(const OwnedStorageKeys &keys) { OwnedStorageRegistry::add(keys); }
};
