/*
 * Turns a server's refusal into the action text kept in the write queue, and reads that text back.
 * Both directions share one prefix and one set of reason names, so an entry queued under a name
 * that is later changed here would read back as plain Refused.
 */
#include "features/server_vault/data/refused_writes.h"

namespace {

const QString kPrefix = QStringLiteral("refused:");

const char *reasonName(RefusedWrite::Reason reason)
{
    switch (reason) {
    case RefusedWrite::Reason::OutOfDate: return "outOfDate";
    case RefusedWrite::Reason::NotFound: return "notFound";
    case RefusedWrite::Reason::NotSaved: return "notSaved";
    case RefusedWrite::Reason::Refused: break;
    }
    return "refused";
}

} // namespace

QString refusedWriteAction(const HttpException &refusal)
{
    RefusedWrite::Reason reason = RefusedWrite::Reason::Refused;
    // Standard servers refuse an update made on an older revision with 400 and a message that
    // says the item is out of date.
    if (refusal.status() == 400 && refusal.body().contains("out of date"))
        reason = RefusedWrite::Reason::OutOfDate;
    else if (refusal.status() == 404)
        reason = RefusedWrite::Reason::NotFound;
    return refusedWriteAction(reason, refusal.status());
}

QString refusedWriteAction(RefusedWrite::Reason reason, int status)
{
    return kPrefix + QLatin1String(reasonName(reason)) + QLatin1Char(':') + QString::number(status);
}

std::optional<std::pair<RefusedWrite::Reason, int>> refusalOf(const QString &action)
{
    if (!action.startsWith(kPrefix))
        return std::nullopt;
    const QStringList parts = action.mid(kPrefix.size()).split(QLatin1Char(':'));
    // "refused:notFound:404" splits into "notFound" and "404" once the prefix is cut. A reason
    // that matches none of the three names below stays Refused, and a missing or non-numeric
    // status reads as 0.
    RefusedWrite::Reason reason = RefusedWrite::Reason::Refused;
    for (const RefusedWrite::Reason r :
         {RefusedWrite::Reason::OutOfDate, RefusedWrite::Reason::NotFound, RefusedWrite::Reason::NotSaved}) {
        if (parts.value(0) == QLatin1String(reasonName(r)))
            reason = r;
    }
    return std::pair(reason, parts.value(1).toInt());
}
