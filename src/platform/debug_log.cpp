#include "platform/debug_log.h"

#include <QString>
#include <QtGlobal>

void useTaggedLogLines()
{
    qSetMessagePattern(QStringLiteral("%{if-category}[%{category}] %{endif}%{message}"));
}
