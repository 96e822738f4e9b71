/*
 * Turns a password into its SHA-1 hex digest, and searches a range answer line by line for the
 * tail of such a digest, stopping at the first match.
 */
#include "features/password_health/data/range_answer.h"

#include "core/crypto/crypto_primitives.h"

#include <QList>

QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(sha1(text.toUtf8()).toHex()).toUpper();
}

bool rangeAnswerListsSuffix(const QByteArray &answer, const QString &suffix)
{
    // Only the answer's side is upper-cased below, so the suffix must already be upper case, as
    // sha1Hex returns it.
    const QByteArray wanted = suffix.toLatin1();
    for (const QByteArray &rawLine : answer.split('\n')) {
        // Trimming also removes the carriage return of a CRLF line end.
        const QByteArray line = rawLine.trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray head = colon < 0 ? line : line.left(colon);
        if (head.toUpper() != wanted)
            continue;
        if (colon < 0)
            return true;
        // Only the text up to a second colon is the count.
        QByteArray countText = line.mid(colon + 1);
        if (const qsizetype next = countText.indexOf(':'); next >= 0)
            countText.truncate(next);
        bool ok = false;
        const qlonglong count = countText.toLongLong(&ok);
        return !ok || count > 0;
    }
    return false;
}
