#pragma once

#include "features/dark_web_monitoring/domain/dark_web_monitoring_report.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <utility>

// The distinct e-mail-like usernames of the decrypted logins, trimmed and lower-cased, in
// order of first appearance, each with the items that use it.
using AddressItems = QList<std::pair<QString, QList<VaultItem>>>;
AddressItems collectAddresses(const QList<VaultItem> &items);

// The verdicts of the answers' "results" lists by address as returned, in the order first
// recorded; a later verdict for an address replaces the earlier one. Throws JsonTypeError for a
// result of the wrong shape.
QList<std::pair<QString, EmailCheckEntry>> readEmailResults(const QList<QJsonArray> &results);

// One entry per item of a breached address (compromised, with at least one breach); an address
// the server returned in another form than was sent matches no item.
QList<DarkWebMonitoringVaultItem> breachedItems(const AddressItems &addresses,
                                                const QList<std::pair<QString, EmailCheckEntry>> &verdicts);
