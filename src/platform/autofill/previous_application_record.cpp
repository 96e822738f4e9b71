/*
 * Keeps the latest foreign activation and counts each one, repeats included.
 */
#include "platform/autofill/previous_application_record.h"

void PreviousApplicationRecord::activated(const WindowOwner &owner)
{
    // A window with pid 0 is recorded.
    if (owner.window == 0 || (owner.pid != 0 && owner.pid == m_ownPid))
        return;
    m_last = owner;
    ++m_activations;
}
