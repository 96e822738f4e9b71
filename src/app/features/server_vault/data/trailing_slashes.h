#pragma once

#include <QString>

// An address or path as the server's routes are joined to it: "https://host/" and "https://host"
// name the same base.
inline QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}
