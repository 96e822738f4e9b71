#pragma once

#include <QString>

// A name containing "/" places the folder in a tree.
struct VaultFolder
{
    QString id;
    QString name;

    bool operator==(const VaultFolder &) const = default;
};
