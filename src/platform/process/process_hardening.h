#pragma once

// Run first thing in main(), before any file is created or any secret is in memory:
// every file and directory the process creates is private to the user from its first byte
// (umask 077: the sync cache and its WAL files, data directories), and a crash writes no core
// file that would hold the unlocked keys. Returns false when the core-dump limit could not be set.
bool hardenProcess();
