/*
 * A collection as its owning organization knows it, compared by value.
 */
#pragma once

#include <QString>

struct VaultCollection
{
    QString id;
    QString name;
    QString organizationId;

    bool operator==(const VaultCollection &) const = default;
};
