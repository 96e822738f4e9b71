#pragma once

#include "foundation/state/provider.h"

#include <QString>

// Opens a file with the application the desktop associates with its type.
class FileOpener
{
public:
    virtual ~FileOpener() = default;
    // Empty when the file was handed over; else the system's words on why not.
    virtual QString openFile(const QString &path) = 0;
};

// Through xdg-open (QDesktopServices): the path goes as one argument, never through a shell.
class DesktopFileOpener : public FileOpener
{
public:
    QString openFile(const QString &path) override;
};

inline const Provider<FileOpener> fileOpenerProvider{
    [](Ref &) -> std::shared_ptr<FileOpener> { return std::make_shared<DesktopFileOpener>(); }};
