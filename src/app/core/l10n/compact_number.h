#pragma once

#include <QString>

// value in the short compact decimal format of the catalogue's language ("1.2K", "1,2 k");
// values below 1000 come out as plain digits.
QString compactNumber(const QString &catalogueLocale, int value);
