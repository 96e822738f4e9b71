#pragma once

#include <QCoroTask>
#include <QStringList>

class StandaloneVaultDb;

// The files that hold the local vault: the database, SQLite's companions beside it and the copy
// a restore keeps of the replaced database.
QStringList standaloneVaultFiles(const QString &databasePath);

// Closes the local vault database and deletes its files securely (overwritten, then unlinked).
// Call it with the vault locked: nothing may open the database meanwhile. Gives the number of
// files deleted; a file that could not be overwritten is still unlinked where possible.
QCoro::Task<int> deleteStandaloneVaultFiles(StandaloneVaultDb &db);
