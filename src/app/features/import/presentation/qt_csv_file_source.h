#pragma once

#include "features/import/data/csv_file_source.h"

// The platform's open dialog, awaited without a nested event loop.
class QtCsvFileSource : public CsvFileSource
{
public:
    QCoro::Task<std::optional<PickedCsvFile>> pickCsvFile() override;
};
