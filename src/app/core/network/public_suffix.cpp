#include "core/network/public_suffix.h"

#include <libpsl.h>

bool isPublicSuffix(const QString &domain)
{
    // The list compiled into the library: no file to read, and the same answer on every thread.
    const psl_ctx_t *const list = psl_builtin();
    if (!list)
        return true;
    return psl_is_public_suffix2(list, domain.toUtf8().constData(), PSL_TYPE_ANY) != 0;
}
