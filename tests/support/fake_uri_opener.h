#pragma once

#include "platform/desktop/uri_opener.h"

#include <QHash>
#include <QStringList>

#include <stdexcept>

// The desktop as a test sets it: which schemes have a handler, whether opening works, and
// what was opened.
class FakeUriOpener : public UriOpener
{
public:
    QHash<QString, QString> handlers; // scheme -> desktop entry
    bool opens = true;
    bool throwOnOpen = false;
    bool throwOnAsk = false;
    QStringList asked;
    QStringList opened;                        // URIs handed to the desktop
    QList<QPair<QString, QString>> openedWith; // program, URI

    QCoro::Task<QString> defaultHandler(QString scheme) override
    {
        asked << scheme;
        if (throwOnAsk)
            throw std::runtime_error("desktop unreachable");
        co_return handlers.value(scheme);
    }
    bool open(const QString &uri) override
    {
        if (throwOnOpen)
            throw std::runtime_error("open failed");
        opened << uri;
        return opens;
    }
    bool openWith(const QString &program, const QString &uri) override
    {
        if (throwOnOpen)
            throw std::runtime_error("open failed");
        openedWith.append({program, uri});
        return opens;
    }
};
