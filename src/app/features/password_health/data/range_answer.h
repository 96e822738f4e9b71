#pragma once

#include <QByteArray>
#include <QString>

// The SHA-1 of the text's UTF-8 bytes as 40 upper-case hex digits.
QString sha1Hex(const QString &text);

// Whether a password range answer ("SUFFIX:COUNT" lines) lists the 35-digit suffix with a count
// above 0. The first line whose suffix matches (letter case ignored) decides; a count that is
// missing or not a number counts as 1. The padding lines the range API adds carry the count 0.
bool rangeAnswerListsSuffix(const QByteArray &answer, const QString &suffix);
