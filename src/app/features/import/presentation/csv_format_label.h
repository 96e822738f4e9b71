#pragma once

#include "features/import/data/csv_import_result.h"

#include <QString>

// The name under which the import page shows a format (product names, the same in every language).
QString csvFormatLabel(DetectedCsvFormat format);
