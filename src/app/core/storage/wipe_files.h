#pragma once

#include <QCoroTask>
#include <QStringList>

// Deletes the files securely: the whole copies of a database with three passes, everything else
// (SQLite's side files) with one. A file that is not there, or that another clean-up removes meanwhile, counts as deleted. Fails with
// DetailedException "wipe_incomplete" naming the files left.
QCoro::Task<> wipeFiles(QStringList files, QStringList wholeCopies);
