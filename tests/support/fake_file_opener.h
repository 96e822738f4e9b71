#pragma once

#include "platform/files/file_opener.h"

#include <QStringList>

// Records the files it was asked to open; answers with `refusal` (empty: opened).
class FakeFileOpener : public FileOpener
{
public:
    QStringList opened;
    QString refusal;

    QString openFile(const QString &path) override
    {
        opened << path;
        return refusal;
    }
};
