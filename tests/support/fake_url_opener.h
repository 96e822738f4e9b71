#pragma once

#include "platform/url_opener/url_opener.h"

#include <QList>

// Records every address it is asked to open and answers as the test sets.
class FakeUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return succeeds;
    }

    QList<QUrl> opened;
    bool succeeds = true;
};
