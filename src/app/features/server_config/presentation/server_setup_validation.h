#pragma once

#include <QString>

// A URL field's text, as typed: empty, or a URI with a scheme (no particular scheme, no host needed).
bool isValidServerUrl(const QString &text);

// A pin field's text: empty after trimming, or 64 hexadecimal digits once ":" and " " are removed.
bool isValidCertificatePin(const QString &text);
