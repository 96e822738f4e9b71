#pragma once

#include "core/errors.h"

// A CSV file that cannot be read as any known format, or lacks a column its format needs. The
// message is the short code ("csv_format_unknown", "csv_empty_header",
// "csv_missing_column_url"); the import page maps it to a catalogue text.
class CsvFormatError : public CodedException
{
public:
    using CodedException::CodedException;
};
