/*
 * Checks the SRP-6a client against the RFC 5054 vectors and against inputs it must refuse. One
 * fixed input feeds the tests; each takes its own copy and changes only the fields it is about.
 * Intermediate values are compared as well as the final ones, so a mismatch shows at which stage
 * the calculation first went off: k and x, then A, u, the premaster secret, the session key and
 * the proofs. Refusals are compared by error code, not merely by the fact that something was
 * thrown.
 */
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/srp6a.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// RFC 5054 Appendix B: the 1024-bit group of Appendix A, SHA-1, user "alice", password
// "password123".
SrpClientInput rfc5054Input()
{
    SrpClientInput input;
    input.hash = DigestAlgorithm::Sha1;
    input.modulus = hex("EEAF0AB9 ADB38DD6 9C33F80A FA8FC5E8 60726187 75FF3C0B 9EA2314C 9C256576 D674DF74 96EA81D3"
                        "383B4813 D692C6E0 E0D5D8E2 50B98BE4 8E495C1D 6089DAD1 5DC7D7B4 6154D6B6 CE8EF4AD 69B15D49"
                        "82559B29 7BCF1885 C529F566 660E57EC 68EDBC3C 05726CC0 2FD4CBF4 976EAA9A FD5138FE 8376435B"
                        "9FC61D2F C0EB06E3");
    input.generator = 2;
    input.salt = hex("BEB25379 D1A8581E B5A72767 3A2441EE");
    input.username = "alice";
    input.password = SecureBytes::fromByteArray("password123");
    // Fixing the client secret, normally random, is what makes A and the values derived from it
    // reproducible.
    input.clientSecret = SecureBytes::fromByteArray(
        hex("60975527 035CF2AD 1989806F 0407210B C81EDC04 E2762A56 AFD529DD DA2D4393"));
    input.serverEphemeral = hex(
        "BD0C6151 2C692C0C B6D041FA 01BB152D 4916A1E7 7AF46AE1 05393011 BAF38964 DC46A067 0DD125B9 5A981652 236F99D9"
        "B681CBF8 7837EC99 6C6DA044 53728610 D0C6DDB5 8B318885 D7D82C7F 8DEB75CE 7BD4FBAA 37089E6F 9C6059F3 88838E7A"
        "00030B33 1EB76840 910440B1 B27AAEAE EB4012B7 D7665238 A8E3FB00 4B117B58");
    return input;
}

// 2 * value, big-endian, one octet longer.
QByteArray doubled(const QByteArray &value)
{
    // The extra leading octet takes the final carry. For the modulus above, which starts EE AF,
    // the top octet gives 0xEE * 2 + 1 = 0x1DD, so the result starts 01 DD.
    QByteArray out(value.size() + 1, '\0');
    int carry = 0;
    for (qsizetype i = value.size() - 1; i >= 0; --i) {
        const int v = (std::uint8_t(value[i]) << 1) | carry;
        out[i + 1] = char(v & 0xFF);
        carry = v >> 8;
    }
    out[0] = char(carry);
    return out;
}

// Returns the error code, or an empty string when the call succeeds, which matches no expected
// code. Exceptions of other types pass through and fail the test.
QString failureOf(const SrpClientInput &input)
{
    try {
        srp6aClient(input);
    } catch (const CryptoError &error) {
        return error.code();
    }
    return QString();
}

} // namespace

class TestSrp6a : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reproducesTheRfcVectors()
    {
        const SrpClientResult r = srp6aClient(rfc5054Input());
        QCOMPARE(r.k, hex("7556AA04 5AEF2CDD 07ABAF0F 665C3E81 8913186F"));
        QCOMPARE(r.x.toByteArray(), hex("94B7555A ABE9127C C58CCF49 93DB6CF8 4D16C124"));
        QCOMPARE(r.clientEphemeral,
                 hex("61D5E490 F6F1B795 47B0704C 436F523D D0E560F0 C64115BB 72557EC4 4352E890 3211C046 92272D8B"
                     "2D1A5358 A2CF1B6E 0BFCF99F 921530EC 8E393561 79EAE45E 42BA92AE ACED8251 71E1E8B9 AF6D9C03"
                     "E1327F44 BE087EF0 6530E69F 66615261 EEF54073 CA11CF58 58F0EDFD FE15EFEA B349EF5D 76988A36"
                     "72FAC47B 0769447B"));
        QCOMPARE(r.u, hex("CE38B959 3487DA98 554ED47D 70A7AE5F 462EF019"));
        QCOMPARE(r.premasterSecret.toByteArray(),
                 hex("B0DC82BA BCF30674 AE450C02 87745E79 90A3381F 63B387AA F271A10D 233861E3 59B48220 F7C4693C"
                     "9AE12B0A 6F67809F 0876E2D0 13800D6C 41BB59B6 D5979B5C 00A172B4 A2A5903A 0BDCAF8A 709585EB"
                     "2AFAFA8F 3499B200 210DCC1F 10EB3394 3CD67FC8 8A2F39A4 BE5BEC4E C0A3212D C346D7E4 74B29EDE"
                     "8A469FFE CA686E5A"));
        // The session key is the plain SHA-1 of the premaster secret, 20 octets long.
        QCOMPARE(r.sessionKey.toByteArray(), sha1(r.premasterSecret.toByteArray()));
        // The proofs in their usual form: M1 over the group, the user, the salt, A, B and K, and
        // M2 over A, M1 and K.
        const SrpClientInput input = rfc5054Input();
        QByteArray groupHash = sha1(input.modulus);
        // The generator is left-padded to the 128 octets of the modulus before hashing: 127 zeros
        // and then the 2. Hashing the single octet 2 would give another digest and so another M1.
        const QByteArray gHash = sha1(QByteArray(127, '\0') + '\2');
        // M1 takes the XOR of the two digests, not their concatenation, so the group adds 20
        // octets to its input.
        for (qsizetype i = 0; i < groupHash.size(); ++i)
            groupHash[i] = char(groupHash[i] ^ gHash[i]);
        QCOMPARE(r.clientProof, sha1(groupHash + sha1("alice") + input.salt + r.clientEphemeral + input.serverEphemeral
                                     + r.sessionKey.toByteArray()));
        QCOMPARE(r.expectedServerProof, sha1(r.clientEphemeral + r.clientProof + r.sessionKey.toByteArray()));
    }

    // A server ephemeral with leading zeros enters the hashes as sent, never re-padded.
    void shortServerEphemeralEntersAsSent()
    {
        SrpClientInput input = rfc5054Input();
        // Dropping 8 of the 128 octets leaves 120, so u is the hash of 128 + 120 = 248 octets.
        // Padding B back to full width would hash 256 and disagree with a server that hashed what
        // it sent.
        input.serverEphemeral = input.serverEphemeral.sliced(8);
        const SrpClientResult r = srp6aClient(input);
        QCOMPARE(r.clientEphemeral.size(), 128);
        QCOMPARE(r.u, sha1(r.clientEphemeral + input.serverEphemeral));
    }

    // Multiples of N must be refused because B counts modulo N: 0, N and 2N all reduce to 0. The
    // 2N row catches a check that only compares B with 0 and with N.
    void refusesValuesThatGiveTheKeyAway_data()
    {
        QTest::addColumn<QByteArray>("serverEphemeral");
        QTest::addColumn<QByteArray>("modulus");
        QTest::addColumn<QString>("failure");
        const QByteArray n = rfc5054Input().modulus;
        QTest::newRow("B = 0") << QByteArray(1, '\0') << n << "srp_invalid_server_ephemeral";
        QTest::newRow("B = N") << n << n << "srp_invalid_server_ephemeral";
        QTest::newRow("B = 2N") << doubled(n) << n << "srp_invalid_server_ephemeral";
        // An empty modulus reads as the number 0. B is nonzero in both group rows, and 1 mod 2 is
        // still 1, so the refusal must come from the group and not from B.
        QTest::newRow("modulus 0") << QByteArray("\5") << QByteArray() << "srp_invalid_group";
        QTest::newRow("modulus 2") << QByteArray("\1") << QByteArray("\2") << "srp_invalid_group";
    }
    void refusesValuesThatGiveTheKeyAway()
    {
        QFETCH(QByteArray, serverEphemeral);
        QFETCH(QByteArray, modulus);
        QFETCH(QString, failure);
        // The remaining fields stay valid, so the code returned can only stem from the modulus or
        // B of the row.
        SrpClientInput input = rfc5054Input();
        input.modulus = modulus;
        input.serverEphemeral = serverEphemeral;
        QCOMPARE(failureOf(input), failure);
    }
};

OLVARIN_TEST_GUILESS(TestSrp6a)
#include "tst_srp6a.moc"
