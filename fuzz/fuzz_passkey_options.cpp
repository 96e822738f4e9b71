// The server's WebAuthn options, for registration and for sign-in, against a fixed server host.
#include "core/errors.h"
#include "features/webauthn/data/passkey_ceremony_json.h"

#include <cstddef>
#include <cstdint>

// A refusal must come as FormatError: another exception type would leave this function and end the
// run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString options = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString host = QStringLiteral("vault.example.org");
    const QString origin = QStringLiteral("https://vault.example.org");
    try {
        const PasskeyCreationOptions creation = parsePasskeyCreationOptions(options, host);
        // The challenge comes from the parsed input, while the type and origin stay fixed.
        passkeyClientDataJson(QStringLiteral("webauthn.create"), creation.challenge, origin);
    } catch (const FormatError &) {
    }
    // A separate try, so input refused as registration options is still read as sign-in options.
    try {
        const PasskeyRequestOptions request = parsePasskeyRequestOptions(options, host);
        passkeyClientDataJson(QStringLiteral("webauthn.get"), request.challenge, origin);
    } catch (const FormatError &) {
    }
    return 0;
}
