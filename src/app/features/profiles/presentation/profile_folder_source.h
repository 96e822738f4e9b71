#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

struct ProfileFolder
{
    QString id;
    QString name;
};

// The vault's folders as the profile pages offer them; the vault provides them, so that the
// profiles do not reach into the vault.
class ProfileFolderSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The folders of the loaded vault, sorted by name in code-unit order; absent while the vault
    // is not loaded.
    virtual std::optional<QList<ProfileFolder>> folders() const = 0;

Q_SIGNALS:
    void changed();
};
