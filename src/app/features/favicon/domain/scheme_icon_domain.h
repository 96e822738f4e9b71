#pragma once

#include <QString>

#include <optional>

// The web domain whose site icon stands for a scheme of a remote-control or other application
// (its vendor's), by lower-case scheme; none for schemes without one.
std::optional<QString> schemeIconDomain(const QString &scheme);
