#pragma once

// Keeps large freed blocks with the process for the next use instead of giving them back to the
// system at once, in few heaps shared by all threads. Call first thing in main(), before any
// thread starts.
void keepFreedMemoryForReuse();

// Gives the memory freed so far back to the system, from the heaps of every thread, whatever the
// limits above: for after a large job whose blocks will not be used again soon.
void giveFreedMemoryBack();
