#pragma once

#include "foundation/state/not_wired.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// A CSV file the user picked: the name to show and where it is.
struct PickedCsvFile
{
    QString name;
    QString path;
};

// The open dialog of the CSV import: one ".csv" file, or nothing when the user cancels.
class CsvFileSource
{
public:
    virtual ~CsvFileSource() = default;
    virtual QCoro::Task<std::optional<PickedCsvFile>> pickCsvFile() = 0;
};

// The platform's dialog is a widget: the application layer supplies it.
inline const Provider<CsvFileSource> csvFileSourceProvider{notWired<CsvFileSource>("csvFileSourceProvider")};

// The file's text, decoded as UTF-8 strictly; nothing when it cannot be read or is not UTF-8.
std::optional<QString> readCsvFileText(const QString &path);
