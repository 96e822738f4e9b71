#include "platform/debug_log.h"

#include <cstdio>

void debugLog(const QString &line)
{
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}
