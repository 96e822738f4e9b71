#pragma once

#include <QByteArray>
#include <QString>

// The SHA-256 of a certificate's DER bytes as 64 lower-case hex digits.
QString certFingerprint(const QByteArray &der);
// A typed fingerprint without ":" and " ", lower-cased; any other separator is kept (and never matches).
QString normalizeFingerprint(const QString &typed);

// The decision for a certificate that the platform's validation rejected: with a non-empty pin
// exactly a matching certificate is accepted; otherwise only when self-signed ones are allowed
// and the certificate is made out for the host asked for.
bool acceptRejectedCertificate(const QByteArray &der, bool hostNameMatches, const QString &pin, bool allowSelfSigned);
// A trusted certificate under a pin: it must still be the pinned one.
bool matchesPin(const QByteArray &der, const QString &pin);
