#pragma once

#include "platform/passkey/passkey_ceremony_types.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The JSON side of the two WebAuthn ceremonies: the server's options (the W3C JSON form, byte
// strings in base64url) read into authenticator requests, the client data this application
// builds in a browser's place, and the authenticator's answers written back in the same form.
// The options come from the server: anything malformed is a FormatError, raised before an
// authenticator is asked.

struct PasskeyCreationOptions
{
    QByteArray challenge;
    PasskeyCreationRequest request; // without the client data hash
};

struct PasskeyRequestOptions
{
    QByteArray challenge;
    PasskeyAssertionRequest request; // without the client data hash
};

// `serverHost` is the configured server's host name: the relying party when the options name
// none, and the only one they may name besides a parent domain of it that is no public suffix
// (as a browser allows a page). A server at an IP address may name only that address.
PasskeyCreationOptions parsePasskeyCreationOptions(const QString &optionsJson, const QString &serverHost);
PasskeyRequestOptions parsePasskeyRequestOptions(const QString &optionsJson, const QString &serverHost);

// The origin a browser would give a page of the configured server: its scheme, its host and its
// port unless that is the scheme's default. Never the relying party's: client data that claimed
// the origin of a parent domain would sign the user in to that site, relayed by this server.
QString passkeyOrigin(const QUrl &server);

// {"type", "challenge", "origin", "crossOrigin": false}, in that order.
QByteArray passkeyClientDataJson(const QString &type, const QByteArray &challenge, const QString &origin);

QString serialisedPasskeyAttestation(const PasskeyAttestation &attestation, const QByteArray &clientDataJson);
QString serialisedPasskeyAssertion(const PasskeyAssertion &assertion, const QByteArray &clientDataJson);

QString passkeyBase64Url(const QByteArray &bytes);
