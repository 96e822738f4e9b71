#pragma once

#include "platform/passkey/passkey_ceremony_types.h"

#include <QByteArray>
#include <QString>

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
// none, and the only one (or a parent domain of it) they may name, so that a server cannot
// have a passkey of another site used through it.
PasskeyCreationOptions parsePasskeyCreationOptions(const QString &optionsJson, const QString &serverHost);
PasskeyRequestOptions parsePasskeyRequestOptions(const QString &optionsJson, const QString &serverHost);

// {"type", "challenge", "origin": "https://<rpId>", "crossOrigin": false}, in that order.
QByteArray passkeyClientDataJson(const QString &type, const QByteArray &challenge, const QString &rpId);

QString serialisedPasskeyAttestation(const PasskeyAttestation &attestation, const QByteArray &clientDataJson);
QString serialisedPasskeyAssertion(const PasskeyAssertion &assertion, const QByteArray &clientDataJson);

QString passkeyBase64Url(const QByteArray &bytes);
