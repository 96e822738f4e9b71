#include "platform/memory/allocator_tuning.h"

#include <malloc.h>

// A sync handles tens of megabytes at a time (the answer, its parsed form, its encrypted copy),
// on whichever worker threads run it. By default the allocator maps every block above a
// threshold that it adapts on its own, unmaps it when freed and trims the worker threads' heaps,
// so each sync touches fresh pages again; on virtual machines a first touch costs far more than
// the work done on the page (measured: syncs of a 10,000-item vault took about 10% longer, and
// the first sync used twice the UI thread's time). Fixed limits keep such blocks in the heaps,
// at the price of the process holding on to memory it used once, up to the limit below.
void keepFreedMemoryForReuse()
{
    // Blocks below 32 MiB come from the heaps (the largest value the allocator accepts).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the top of a heap is given back only beyond 256 MiB.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // Each thread that allocates gets a heap of its own, up to eight per core, and a sync runs on
    // the whole pool: every heap then holds its share of the answer's records, and with the limits
    // above keeps it. Two heaps (measured: a 100,000-item sign-in peaked at 404-438 MB instead of
    // 715-721 MB) cost the threads no measurable CPU time in waiting for one another.
    mallopt(M_ARENA_MAX, 2);
}

void giveFreedMemoryBack()
{
    malloc_trim(0);
}
