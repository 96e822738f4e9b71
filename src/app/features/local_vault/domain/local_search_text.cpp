/*
 * Joins one item's texts into a single lower-cased string: name "Mail" with username "Ann" gives
 * "mail", zero, "ann", zero.
 */
#include "features/local_vault/domain/local_search_text.h"

QString standaloneSearchText(const VaultItem &item)
{
    const QChar end(0);
    QString text = item.name + end;
    if (item.notes)
        text += *item.notes + end;
    if (item.login) {
        if (item.login->username)
            text += *item.login->username + end;
        for (const QString &uri : item.login->uris)
            text += uri + end;
    }
    return text.toLower();
}
