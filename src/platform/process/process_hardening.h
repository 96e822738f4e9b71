#pragma once

// Run first thing in main(), before any file is created or any secret is in memory:
// every file and directory the process creates is private to the user from its first byte
// (umask 077: the sync cache and its WAL files, data directories), a crash writes no core
// file that would hold the unlocked keys, and other processes of the same user cannot attach
// with ptrace or read the memory through /proc (the process is not dumpable). Returns false
// when the core-dump limit or the dumpable flag could not be set.
bool hardenProcess();
