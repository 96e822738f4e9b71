#pragma once

#include <QChar>
#include <QString>

// What a sync tells the user beside its result: a failure code of the catalogue, and for some the
// text its message names (an item's name), kept together in one string of the sync's notices.
namespace SyncNotice {

inline constexpr QChar kSeparator = QChar(0x1F);

inline QString make(const QString &code, const QString &detail)
{
    return code + kSeparator + detail;
}

inline QString codeOf(const QString &notice)
{
    return notice.section(kSeparator, 0, 0);
}

inline QString detailOf(const QString &notice)
{
    return notice.section(kSeparator, 1);
}

} // namespace SyncNotice
