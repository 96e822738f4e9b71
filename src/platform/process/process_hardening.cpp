/*
 * Applies each restriction even when an earlier one fails, then reports the two checked calls
 * together; umask cannot fail.
 */
#include "platform/process/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

bool hardenProcess()
{
    umask(077);
    const rlimit noCore{0, 0};
    const bool noCoreFile = setrlimit(RLIMIT_CORE, &noCore) == 0;
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCoreFile && notDumpable;
}
