/*
 * Translates between the JSON of a WebAuthn server and the requests and answers of an
 * authenticator. The two parsers unwrap the options into an object, then pull out fields through
 * small typed readers, which return a value or a default, or end in a FormatError through
 * badOptions(). The relying party is checked against the server's host on the way. The challenge
 * stays beside the request because it goes into the client data, built by passkeyClientDataJson()
 * from that challenge and the origin. Those same client data bytes must later go to the
 * serialiser, since the server verifies the ceremony against them.
 */
#include "features/webauthn/data/passkey_ceremony_json.h"

#include "core/errors.h"
#include "core/network/public_suffix.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Being noreturn, it lets the readers below go straight on after a failed check, with no else
// branch or dummy return value.
[[noreturn]] void badOptions(const QString &what)
{
    throw FormatError(QStringLiteral("Passkey options: ") + what);
}

QJsonObject optionsObject(const QString &optionsJson)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(optionsJson.toUtf8(), &error);
    // Valid JSON of another kind, such as a list, is refused too, because every later read looks
    // up keys.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        badOptions(QStringLiteral("not a JSON object"));
    return document.object();
}

// Reads a byte string. A missing key and an explicit null are treated alike: an error when
// required, otherwise an empty result. A value of another type is an error in both cases.
QByteArray base64UrlField(const QJsonObject &json, const char *key, bool required)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            badOptions(QStringLiteral("%1 is missing").arg(QLatin1String(key)));
        return {};
    }
    if (!value.isString())
        badOptions(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    // Without the abort flag Qt skips characters outside the alphabet and returns other bytes than
    // the server meant. With it "a-b_" decodes to three bytes, while "a+b/" from the ordinary
    // base64 alphabet is refused.
    const auto decoded = QByteArray::fromBase64Encoding(
        value.toString().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        badOptions(QStringLiteral("%1 is not base64url").arg(QLatin1String(key)));
    // An empty text decodes without an error, so a required field needs this separate check.
    if (required && decoded.decoded.isEmpty())
        badOptions(QStringLiteral("%1 is empty").arg(QLatin1String(key)));
    return decoded.decoded;
}

// The default stands in for a missing or null value only. A text that is present but empty is
// returned as it is, so an empty "name" does not fall back.
QString optionText(const QJsonObject &json, const char *key, const QString &absent = {})
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return absent;
    if (!value.isString())
        badOptions(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

// A required object that is missing or null falls through to the type check and is reported as
// "not an object".
QJsonObject optionObject(const QJsonObject &json, const char *key, bool required)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!required && (value.isUndefined() || value.isNull()))
        return {};
    if (!value.isObject())
        badOptions(QStringLiteral("%1 is not an object").arg(QLatin1String(key)));
    return value.toObject();
}

// A missing or null list reads as empty, so callers can loop over the result without asking
// whether the key was there.
QJsonArray optionList(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        badOptions(QStringLiteral("%1 is not a list").arg(QLatin1String(key)));
    return value.toArray();
}

// Milliseconds as an int, where 0 stands for no timeout given; zero and negative values from the
// server end up as 0 too.
int timeoutOf(const QJsonObject &json)
{
    const QJsonValue value = json.value(QLatin1String("timeout"));
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        badOptions(QStringLiteral("timeout is not a number"));
    const double ms = value.toDouble();
    // The range is tested before the conversion, because casting a double that does not fit an int
    // is undefined. So 60000.7 becomes 60000, and 3e9 becomes the largest int, 2147483647.
    return ms <= 0 ? 0 : ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(ms);
}

QList<PasskeyCredentialDescriptor> descriptorsOf(const QJsonObject &json, const char *key)
{
    QList<PasskeyCredentialDescriptor> descriptors;
    for (const QJsonValue &entry : optionList(json, key)) {
        if (!entry.isObject())
            badOptions(QStringLiteral("%1 holds a non-object").arg(QLatin1String(key)));
        const QJsonObject descriptor = entry.toObject();
        // Skipped before the id is read, so an entry of an unknown type cannot fail the whole list
        // through its other fields. An entry without a type counts as a public key.
        if (optionText(descriptor, "type", QStringLiteral("public-key")) != QLatin1String("public-key"))
            continue;
        PasskeyCredentialDescriptor credential;
        credential.id = base64UrlField(descriptor, "id", true);
        for (const QJsonValue &transport : optionList(descriptor, "transports")) {
            if (!transport.isString())
                badOptions(QStringLiteral("a transport is not a text"));
            // Transport names are passed on as given; an unfamiliar one is no error.
            credential.transports.append(transport.toString());
        }
        descriptors.append(credential);
    }
    return descriptors;
}

// A host-name label list only: the relying party ends up in an origin we build.
bool isPlainHostName(const QString &name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.');
    });
}

// The relying party the options name, checked against the server they came from: the server's
// own host, or a parent domain of it that is no public suffix (as a browser allows for the
// page's origin). An address has no parent: "0.0.1" is no domain above 127.0.0.1.
QString relyingPartyId(const QString &named, const QString &serverHost)
{
    // Both names are lower-cased, so the comparisons below ignore case and the result is in lower
    // case whatever the server sent.
    const QString host = serverHost.toLower();
    const QString rpId = named.isEmpty() ? host : named.toLower();
    // Runs on the server's own host as well when the options name none, so an empty host fails
    // here.
    if (!isPlainHostName(rpId))
        badOptions(QStringLiteral("the relying party is not a host name"));
    const bool own = rpId == host;
    // The added dot makes the match end at a label boundary. For the host vault.example.com,
    // "example.com" is accepted, "ample.com" is not because ".ample.com" does not end the host,
    // and "com" is refused as a public suffix.
    const bool parent = !own && QHostAddress(host).isNull() && host.endsWith(QLatin1Char('.') + rpId)
                        && !isPublicSuffix(rpId);
    if (!own && !parent)
        badOptions(QStringLiteral("the relying party %1 is not the server's").arg(rpId));
    return rpId;
}

// The public-key credential around an authenticator's response, as JSON text.
QString passkeyCredentialJson(const QByteArray &credentialId, const QJsonObject &response)
{
    // JSON has no byte strings, so "id" and "rawId" both carry the same base64url text.
    const QString id = passkeyBase64Url(credentialId);
    const QJsonObject answer{{QStringLiteral("id"), id},
                             {QStringLiteral("rawId"), id},
                             {QStringLiteral("type"), QStringLiteral("public-key")},
                             {QStringLiteral("response"), response},
                             {QStringLiteral("clientExtensionResults"), QJsonObject()}};
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace

PasskeyCreationOptions parsePasskeyCreationOptions(const QString &optionsJson, const QString &serverHost)
{
    const QJsonObject json = optionsObject(optionsJson);
    const QJsonObject rp = optionObject(json, "rp", true);
    const QJsonObject user = optionObject(json, "user", true);
    PasskeyCreationOptions options;
    options.challenge = base64UrlField(json, "challenge", true);
    PasskeyCreationRequest &request = options.request;
    // The order matters here: the relying party's name falls back to the id set on this line, and
    // the display name below falls back to the user name set just before it.
    request.rpId = relyingPartyId(optionText(rp, "id"), serverHost);
    request.rpName = optionText(rp, "name", request.rpId);
    request.userId = base64UrlField(user, "id", true);
    request.userName = optionText(user, "name");
    request.userDisplayName = optionText(user, "displayName", request.userName);
    // Keeps the server's order, which in WebAuthn is its order of preference.
    for (const QJsonValue &entry : optionList(json, "pubKeyCredParams")) {
        if (!entry.isObject())
            badOptions(QStringLiteral("pubKeyCredParams holds a non-object"));
        const QJsonObject parameter = entry.toObject();
        const QJsonValue algorithm = parameter.value(QLatin1String("alg"));
        // Checked before the type, so a bad "alg" fails the options even in an entry that would be
        // left out. The bound of 1e9 keeps the later cast within an int: -7 passes, -7.5 and 1e12
        // do not.
        if (!algorithm.isDouble() || algorithm.toDouble() != std::trunc(algorithm.toDouble())
            || std::abs(algorithm.toDouble()) > 1e9)
            badOptions(QStringLiteral("alg is not an integer"));
        if (optionText(parameter, "type", QStringLiteral("public-key")) == QLatin1String("public-key"))
            request.algorithms.append(int(algorithm.toDouble()));
    }
    request.timeoutMs = timeoutOf(json);
    request.excludeCredentials = descriptorsOf(json, "excludeCredentials");
    const QJsonObject selection = optionObject(json, "authenticatorSelection", false);
    const QJsonValue requireResident = selection.value(QLatin1String("requireResidentKey"));
    if (!requireResident.isUndefined() && !requireResident.isNull() && !requireResident.isBool())
        badOptions(QStringLiteral("requireResidentKey is not a flag"));
    // Either the newer text or the older flag is enough. "preferred" alone gives false, while
    // "discouraged" together with a true flag still gives true; a missing or null flag reads as
    // false.
    request.residentKey = optionText(selection, "residentKey") == QLatin1String("required") || requireResident.toBool();
    request.userVerification = optionText(selection, "userVerification", QStringLiteral("preferred"));
    return options;
}

PasskeyRequestOptions parsePasskeyRequestOptions(const QString &optionsJson, const QString &serverHost)
{
    const QJsonObject json = optionsObject(optionsJson);
    PasskeyRequestOptions options;
    options.challenge = base64UrlField(json, "challenge", true);
    // For a sign-in the id stands at the top level of the options, not inside an "rp" object as at
    // registration.
    options.request.rpId = relyingPartyId(optionText(json, "rpId"), serverHost);
    // May be empty, which in WebAuthn leaves the choice to the passkeys the authenticator itself
    // can find for the relying party.
    options.request.allowCredentials = descriptorsOf(json, "allowCredentials");
    options.request.timeoutMs = timeoutOf(json);
    options.request.userVerification = optionText(json, "userVerification", QStringLiteral("preferred"));
    return options;
}

QString passkeyBase64Url(const QByteArray &bytes)
{
    // WebAuthn's JSON form leaves out the padding: the single byte 0xFF becomes "_w", not "_w==".
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString passkeyOrigin(const QUrl &server)
{
    const QString scheme = server.scheme().toLower();
    // An unknown scheme gets -1, which equals no explicit port, so a port given with it is always
    // written out.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    // The encoded form turns an international name into its ASCII spelling, as browsers do in an
    // origin.
    QString host = server.host(QUrl::FullyEncoded).toLower();
    // QUrl returns an IPv6 host without its brackets, but an origin needs them to tell the address
    // from the port: "::1" becomes "[::1]".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = server.port();
    // QUrl reports -1 when the address has no port. With https, 443 is dropped while 8443 and even
    // 80 are kept.
    const QString portPart = port < 0 || port == defaultPort ? QString() : QLatin1Char(':') + QString::number(port);
    return scheme + QStringLiteral("://") + host + portPart;
}

QByteArray passkeyClientDataJson(const QString &type, const QByteArray &challenge, const QString &origin)
{
    // Written by hand: verifiers that read it as a plain string expect this order of keys.
    const auto quoted = [](const QString &text) {
        // A one-element array lets Qt do the quoting and escaping; cutting off the first and last
        // byte removes the brackets, so ["a"] leaves "a" with its quotes.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    // The authenticator signs over a hash of these exact bytes, so they must not be parsed and
    // written again before they are sent.
    return "{\"type\":" + quoted(type) + ",\"challenge\":" + quoted(passkeyBase64Url(challenge))
           + ",\"origin\":" + quoted(origin) + ",\"crossOrigin\":false}";
}

QString serialisedPasskeyAttestation(const PasskeyAttestation &attestation, const QByteArray &clientDataJson)
{
    QJsonObject response{{QStringLiteral("clientDataJSON"), passkeyBase64Url(clientDataJson)},
                         {QStringLiteral("attestationObject"), passkeyBase64Url(attestation.attestationObject)}};
    // Left out when the authenticator reported none, instead of sending an empty list.
    if (!attestation.transports.isEmpty())
        response.insert(QStringLiteral("transports"), QJsonArray::fromStringList(attestation.transports));
    return passkeyCredentialJson(attestation.credentialId, response);
}

QString serialisedPasskeyAssertion(const PasskeyAssertion &assertion, const QByteArray &clientDataJson)
{
    QJsonObject response{{QStringLiteral("clientDataJSON"), passkeyBase64Url(clientDataJson)},
                         {QStringLiteral("authenticatorData"), passkeyBase64Url(assertion.authenticatorData)},
                         {QStringLiteral("signature"), passkeyBase64Url(assertion.signature)}};
    // The user handle is optional in an assertion; a missing key says there is none, which an
    // empty text would not.
    if (!assertion.userHandle.isEmpty())
        response.insert(QStringLiteral("userHandle"), passkeyBase64Url(assertion.userHandle));
    return passkeyCredentialJson(assertion.credentialId, response);
}
