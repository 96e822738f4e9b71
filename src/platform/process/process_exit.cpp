/*
 * Flushes the C output streams first, since _Exit need not do it.
 */
#include "platform/process/process_exit.h"

#include <cstdio>
#include <cstdlib>

void exitProcessNow(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}
