#include "platform/debug_log.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace {

QtMessageHandler writeLine = nullptr; // the handler before ours

// Writes the line when there was no handler before ours (Qt 6 hands back its own instead).
void writeToStderr(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
}

// Hands the line on with the category's tag alone.
void writeTaggedLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category;
    constexpr size_t kPrefixLength = sizeof(kLogCategoryPrefix) - 1;
    if (category && std::strncmp(category, kLogCategoryPrefix, kPrefixLength) == 0) {
        const QMessageLogContext tagged(context.file, context.line, context.function, category + kPrefixLength);
        writeLine(type, tagged, message);
        return;
    }
    writeLine(type, context, message);
}

} // namespace

void useTaggedLogLines()
{
    qSetMessagePattern(QStringLiteral("%{if-category}[%{category}] %{endif}%{message}"));
    const QtMessageHandler previous = qInstallMessageHandler(writeTaggedLine);
    if (previous != writeTaggedLine)
        writeLine = previous ? previous : writeToStderr;
}
