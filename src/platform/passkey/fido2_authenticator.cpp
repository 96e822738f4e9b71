/*
 * Creates passkey credentials and signs assertions on a security key through libfido2. The public
 * coroutines hand a copy of the request to a worker, where the blocking ...Now methods open the
 * first key found, fill in a libfido2 object, run the ceremony and copy the results out. Library
 * error codes become PasskeyAuthenticatorError on the way, with PIN failures of the ceremony also
 * carrying the tries left. The device and the libfido2 objects sit in unique_ptrs, so a throw at
 * any step releases them.
 */
#include "platform/passkey/fido2_authenticator.h"

#include "foundation/worker/worker_runner.h"
#include "platform/passkey/attestation_object.h"

#include <fido.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// Capacity of the device list; allocation, listing and freeing must use the same number.
constexpr size_t kMaxDevices = 16;

[[noreturn]] void throwFido2Failure(int code)
{
    using Kind = PasskeyAuthenticatorError::Kind;
    // Timeouts, a refusal on the key and a cancelled wait all count as Cancelled, so a caller
    // cannot tell them apart by kind, only by the text.
    switch (code) {
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT:
    case FIDO_ERR_OPERATION_DENIED:
    case FIDO_ERR_KEEPALIVE_CANCEL:
        throw PasskeyAuthenticatorError(Kind::Cancelled, QString::fromLatin1(fido_strerr(code)));
    case FIDO_ERR_NO_CREDENTIALS:
        throw PasskeyAuthenticatorError(Kind::NoCredentials, QStringLiteral("no_credentials"));
    case FIDO_ERR_UNSUPPORTED_ALGORITHM:
    case FIDO_ERR_UNSUPPORTED_OPTION:
    case FIDO_ERR_UNSUPPORTED_EXTENSION:
        throw PasskeyAuthenticatorError(Kind::DeviceNotSupported, QString::fromLatin1(fido_strerr(code)));
    case FIDO_ERR_PIN_REQUIRED:
    case FIDO_ERR_UV_BLOCKED: // the built-in verification is locked: the PIN stands in
        throw PasskeyAuthenticatorError(Kind::PinRequired, QStringLiteral("pin_required"));
    case FIDO_ERR_PIN_INVALID: throw PasskeyAuthenticatorError(Kind::PinInvalid, QStringLiteral("pin_invalid"));
    case FIDO_ERR_PIN_BLOCKED: throw PasskeyAuthenticatorError(Kind::PinBlocked, QStringLiteral("pin_blocked"));
    default: throw PasskeyAuthenticatorError(Kind::Other, QString::fromLatin1(fido_strerr(code)));
    }
}

void checkFido2(int code)
{
    if (code != FIDO_OK)
        throwFido2Failure(code);
}

// A PIN failure of the ceremony also tells how many tries the key has left; none left is a
// blocked PIN, whatever the key answered.
void checkFido2Ceremony(fido_dev_t *device, int code)
{
    // Just these three codes are worth the extra question to the key; success and other failures,
    // an already blocked PIN among them, take the plain mapping.
    if (code != FIDO_ERR_PIN_REQUIRED && code != FIDO_ERR_UV_BLOCKED && code != FIDO_ERR_PIN_INVALID) {
        checkFido2(code);
        return;
    }
    // -1 stands for an unknown number of tries. It is set again after a failed query so that a
    // half-written value cannot pass for a real count, above all not for 0, which would report a
    // blocked PIN.
    int retries = -1;
    if (fido_dev_get_retry_count(device, &retries) != FIDO_OK)
        retries = -1;
    using Kind = PasskeyAuthenticatorError::Kind;
    if (retries == 0)
        throw PasskeyAuthenticatorError(Kind::PinBlocked, QStringLiteral("pin_blocked"));
    // A locked built-in verification ends up as PinRequired here too, the same kind
    // throwFido2Failure gives it.
    throw PasskeyAuthenticatorError(code == FIDO_ERR_PIN_INVALID ? Kind::PinInvalid : Kind::PinRequired,
                                    QString::fromLatin1(fido_strerr(code)), retries);
}

// Without a PIN, a key that has one and no verification of its own cannot verify the user: ask
// for the PIN before the key is touched (it would answer only "unsupported option").
void requirePinForVerification(fido_dev_t *device, const SecureBytes &pin, const QString &userVerification)
{
    // No ceremony has run yet: the code is passed in as if the key had answered it, so the caller
    // gets the same PinRequired error with the tries left. With "preferred" or any other value the
    // ceremony goes ahead without a PIN.
    if (pin.isEmpty() && userVerification == QLatin1String("required") && fido_dev_has_pin(device)
        && !fido_dev_has_uv(device))
        checkFido2Ceremony(device, FIDO_ERR_PIN_REQUIRED);
}

// libfido2 takes the PIN as a C string.
SecureBytes nulTerminated(const SecureBytes &pin)
{
    // The buffer starts out zero-filled, so the extra last byte is already the terminator. Being
    // SecureBytes, the copy is also wiped when it goes out of scope.
    SecureBytes text(pin.size() + 1);
    std::copy(pin.data(), pin.data() + pin.size(), text.data());
    return text;
}

const char *pinOrNull(const SecureBytes &pin, const SecureBytes &text)
{
    // The test must be on the PIN itself: the terminated text holds at least one byte, so it is
    // never empty. A null pointer tells libfido2 that no PIN was given, which is not the same as
    // an empty string.
    return pin.isEmpty() ? nullptr : reinterpret_cast<const char *>(text.data());
}

// Ends the connection before freeing the handle. As the deleter of Device it runs on every way out
// of a ceremony, including a throw.
struct DeviceClose
{
    void operator()(fido_dev_t *device) const
    {
        fido_dev_close(device);
        fido_dev_free(&device);
    }
};
using Device = std::unique_ptr<fido_dev_t, DeviceClose>;

// Returns an open device or throws, never null. With several keys plugged in, the first one listed
// is used.
Device openFirstSecurityKey(int timeoutMs)
{
    static std::once_flag initialised;
    // Ceremonies may run on several threads, so the library is set up once, by whichever comes
    // first.
    std::call_once(initialised, [] { fido_init(0); });
    fido_dev_info_t *list = fido_dev_info_new(kMaxDevices);
    if (!list)
        throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::Other, QStringLiteral("out of memory"));
    size_t found = 0;
    const int listed = fido_dev_info_manifest(list, kMaxDevices, &found);
    QByteArray path;
    // The path belongs to the list; the QByteArray takes a copy of it before the list is freed
    // below. A failed listing leaves it empty and is reported like a missing key.
    if (listed == FIDO_OK && found > 0)
        path = fido_dev_info_path(fido_dev_info_ptr(list, 0));
    fido_dev_info_free(&list, kMaxDevices);
    if (path.isEmpty())
        throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::DeviceNotSupported,
                                        QStringLiteral("no_security_key"));
    Device device(fido_dev_new());
    if (!device)
        throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::Other, QStringLiteral("out of memory"));
    checkFido2(fido_dev_open(device.get(), path.constData()));
    // Zero or a negative value leaves the library's own default in force.
    if (timeoutMs > 0)
        fido_dev_set_timeout(device.get(), timeoutMs);
    return device;
}

int fido2Algorithm(const QList<int> &algorithms)
{
    // An empty list means the WebAuthn defaults, ES256 first.
    const QList<int> wanted = algorithms.isEmpty() ? QList<int>{-7, -257} : algorithms;
    // The caller's order is the order of preference, and unknown entries are skipped: {-37, -257}
    // gives -257 (RS256). If none is known, it throws before any key is opened.
    for (int algorithm : wanted) {
        if (algorithm == COSE_ES256 || algorithm == COSE_EDDSA || algorithm == COSE_RS256)
            return algorithm;
    }
    throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::DeviceNotSupported,
                                    QStringLiteral("unsupported_algorithm"));
}

QByteArray bytesOf(const unsigned char *data, size_t length)
{
    // Copies the bytes, so the result stays valid after the libfido2 object that owned them is
    // freed. A missing field becomes an empty array.
    return data ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(length)) : QByteArray();
}

const unsigned char *unsignedData(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// libfido2 hands out an assertion's authenticator data wrapped as a CBOR byte string.
QByteArray unwrapCborByteString(const QByteArray &item)
{
    // The top three bits are the CBOR major type, 2 for a byte string; anything else is returned
    // unchanged.
    if (item.isEmpty() || (std::uint8_t(item[0]) >> 5) != 2)
        return item;
    const std::uint8_t info = std::uint8_t(item[0]) & 0x1F;
    // Skips the head, whose size depends on the low five bits: below 24 they are the length itself
    // and the head is one byte. For 37 bytes of data the item starts with 58 25, so info is 24 and
    // the data begins at offset 2.
    qsizetype offset = 1;
    if (info == 24)
        offset = 2;
    else if (info == 25)
        offset = 3;
    else if (info == 26)
        offset = 5;
    else if (info == 27)
        offset = 9;
    return item.mid(offset);
}

fido_opt_t verificationOption(const QString &userVerification)
{
    // Anything but "required" leaves the option out of the request, so the key follows its own
    // default and "preferred" is treated like "discouraged".
    return userVerification == QLatin1String("required") ? FIDO_OPT_TRUE : FIDO_OPT_OMIT;
}

} // namespace

Fido2Authenticator::Fido2Authenticator() = default;

// Blocks until the user has touched the key, or the ceremony fails or times out, so it belongs on
// a worker thread.
PasskeyAttestation Fido2Authenticator::makeCredentialNow(const PasskeyCreationRequest &request)
{
    const int algorithm = fido2Algorithm(request.algorithms);
    Device device = openFirstSecurityKey(request.timeoutMs);
    std::unique_ptr<fido_cred_t, void (*)(fido_cred_t *)> cred(fido_cred_new(),
                                                               [](fido_cred_t *c) { fido_cred_free(&c); });
    const QByteArray rpId = request.rpId.toUtf8();
    const QByteArray rpName = request.rpName.toUtf8();
    const QByteArray userName = request.userName.toUtf8();
    const QByteArray displayName = request.userDisplayName.toUtf8();
    checkFido2(fido_cred_set_type(cred.get(), algorithm));
    checkFido2(fido_cred_set_clientdata_hash(cred.get(), unsignedData(request.clientDataHash),
                                             size_t(request.clientDataHash.size())));
    // An empty name is passed as null, meaning absent, here and for the display name below.
    checkFido2(fido_cred_set_rp(cred.get(), rpId.constData(), rpName.isEmpty() ? nullptr : rpName.constData()));
    checkFido2(fido_cred_set_user(cred.get(), unsignedData(request.userId), size_t(request.userId.size()),
                                  userName.constData(), displayName.isEmpty() ? nullptr : displayName.constData(),
                                  nullptr));
    checkFido2(fido_cred_set_rk(cred.get(), request.residentKey ? FIDO_OPT_TRUE : FIDO_OPT_OMIT));
    checkFido2(fido_cred_set_uv(cred.get(), verificationOption(request.userVerification)));
    // A key that already holds one of these credentials refuses to create another for the same
    // account.
    for (const PasskeyCredentialDescriptor &excluded : request.excludeCredentials)
        checkFido2(fido_cred_exclude(cred.get(), unsignedData(excluded.id), size_t(excluded.id.size())));
    requirePinForVerification(device.get(), request.pin, request.userVerification);
    // Needs a name of its own: pinOrNull returns a pointer into this buffer, which must live until
    // the ceremony returns.
    const SecureBytes pin = nulTerminated(request.pin);
    checkFido2Ceremony(device.get(), fido_dev_make_cred(device.get(), cred.get(), pinOrNull(request.pin, pin)));

    const char *format = fido_cred_fmt(cred.get());
    const QByteArray statement = bytesOf(fido_cred_attstmt_ptr(cred.get()), fido_cred_attstmt_len(cred.get()));

    PasskeyAttestation attestation;
    attestation.credentialId = bytesOf(fido_cred_id_ptr(cred.get()), fido_cred_id_len(cred.get()));
    // Without a format there is nothing to attest: the object says "none" and the statement is
    // left empty, which is written as an empty map.
    attestation.attestationObject = passkeyAttestationObject(
        QString::fromLatin1(format ? format : "none"), format ? statement : QByteArray(),
        bytesOf(fido_cred_authdata_raw_ptr(cred.get()), fido_cred_authdata_raw_len(cred.get())));
    attestation.transports = {QStringLiteral("usb")};
    return attestation;
}

// Runs like makeCredentialNow, with the same blocking wait, PIN check and cleanup. An empty allow
// list leaves it to the key to find credentials stored for the relying party.
PasskeyAssertion Fido2Authenticator::getAssertionNow(const PasskeyAssertionRequest &request)
{
    Device device = openFirstSecurityKey(request.timeoutMs);
    std::unique_ptr<fido_assert_t, void (*)(fido_assert_t *)> assertion(fido_assert_new(),
                                                                        [](fido_assert_t *a) { fido_assert_free(&a); });
    const QByteArray rpId = request.rpId.toUtf8();
    checkFido2(fido_assert_set_rp(assertion.get(), rpId.constData()));
    checkFido2(fido_assert_set_clientdata_hash(assertion.get(), unsignedData(request.clientDataHash),
                                               size_t(request.clientDataHash.size())));
    // Asks for a touch explicitly, so that the signature proves someone was present.
    checkFido2(fido_assert_set_up(assertion.get(), FIDO_OPT_TRUE));
    checkFido2(fido_assert_set_uv(assertion.get(), verificationOption(request.userVerification)));
    for (const PasskeyCredentialDescriptor &allowed : request.allowCredentials)
        checkFido2(fido_assert_allow_cred(assertion.get(), unsignedData(allowed.id), size_t(allowed.id.size())));
    requirePinForVerification(device.get(), request.pin, request.userVerification);
    const SecureBytes pin = nulTerminated(request.pin);
    checkFido2Ceremony(device.get(), fido_dev_get_assert(device.get(), assertion.get(), pinOrNull(request.pin, pin)));
    // A ceremony can succeed without a result; this check must come before index 0 is read.
    if (fido_assert_count(assertion.get()) == 0)
        throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::NoCredentials,
                                        QStringLiteral("no_credentials"));

    // Several discoverable credentials of the relying party: the first one signs (no chooser).
    PasskeyAssertion answer;
    answer.credentialId = bytesOf(fido_assert_id_ptr(assertion.get(), 0), fido_assert_id_len(assertion.get(), 0));
    answer.authenticatorData = unwrapCborByteString(
        bytesOf(fido_assert_authdata_ptr(assertion.get(), 0), fido_assert_authdata_len(assertion.get(), 0)));
    answer.signature = bytesOf(fido_assert_sig_ptr(assertion.get(), 0), fido_assert_sig_len(assertion.get(), 0));
    answer.userHandle = bytesOf(fido_assert_user_id_ptr(assertion.get(), 0),
                                fido_assert_user_id_len(assertion.get(), 0));
    // CTAP2 lets a key leave out the credential ID when the allow list has one entry, as it can
    // only be that one. With more entries the ID cannot be inferred and stays empty.
    if (answer.credentialId.isEmpty() && request.allowCredentials.size() == 1)
        answer.credentialId = request.allowCredentials.first().id;
    return answer;
}

QCoro::Task<PasskeyAttestation> Fido2Authenticator::makeCredential(PasskeyCreationRequest request)
{
    ThreadPoolWorkerRunner runner;
    // The lambda holds its own copy of the request, so the worker does not depend on the caller's
    // data or on this object. The copied PIN is wiped along with it.
    PasskeyAttestation attestation = co_await runner.run([request] { return makeCredentialNow(request); });
    co_return attestation;
}

QCoro::Task<PasskeyAssertion> Fido2Authenticator::getAssertion(PasskeyAssertionRequest request)
{
    ThreadPoolWorkerRunner runner;
    // Exceptions thrown here carry the same kinds as for creation, plus NoCredentials when nothing
    // matches.
    PasskeyAssertion assertion = co_await runner.run([request] { return getAssertionNow(request); });
    co_return assertion;
}

std::shared_ptr<PasskeyAuthenticator> makeSystemPasskeyAuthenticator()
{
    // Callers see just the PasskeyAuthenticator interface; no device is opened until a ceremony
    // starts.
    return std::make_shared<Fido2Authenticator>();
}
