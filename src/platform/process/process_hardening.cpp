#include "platform/process/process_hardening.h"

#include <sys/resource.h>
#include <sys/stat.h>

bool hardenProcess()
{
    umask(077);
    const rlimit noCore{0, 0};
    return setrlimit(RLIMIT_CORE, &noCore) == 0;
}
