#pragma once

// Keeps large freed blocks with the process for the next use instead of giving them back to the
// system at once. Call first thing in main().
void keepFreedMemoryForReuse();
