/*
 * Answers HTTP requests as a sign-in service and a small JSON API, so that a client's SRP exchange
 * can run against server arithmetic. Sign-in takes two requests in order: /auth/info draws a
 * secret b and sends B with a session name, then /auth recomputes the shared key from the kept b
 * and B and checks the client's proof. Both derive the verifier afresh from the account, so
 * nothing is registered beforehand. The other routes want the bearer token and then look up what a
 * test stored for the path.
 */
#include "support/fake_proton_api.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <openssl/bn.h>

#include <memory>

namespace {

struct FakeBnFree
{
    void operator()(BIGNUM *bn) const { BN_free(bn); }
};
using FakeBn = std::unique_ptr<BIGNUM, FakeBnFree>;

FakeBn fakeBn(const QByteArray &bytes)
{
    return FakeBn(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr));
}

FakeBn fakeBnNew()
{
    return FakeBn(BN_new());
}

// Writes the number big-endian, filled up on the left with zero octets, since the hashes run over
// fixed-width values: 2 at length 4 becomes 00 00 00 02. The length must be enough to hold the
// value.
QByteArray fakePadded(const BIGNUM *value, int length)
{
    QByteArray out(length, '\0');
    BN_bn2binpad(value, reinterpret_cast<unsigned char *>(out.data()), length);
    return out;
}

// Hashes the parts as one run of octets with no separator, so their order matters and their
// borders do not.
QByteArray sha512Of(const QList<QByteArray> &parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha512);
    for (const QByteArray &part : parts)
        hash.addData(part);
    return hash.result();
}

// The SRP numbers both sides share, for the account's modulus and g = 2.
struct FakeSrpGroup
{
    FakeBn n;
    FakeBn g;
    int length;
    QByteArray paddedG;
    FakeBn k;

    explicit FakeSrpGroup(const QByteArray &modulus) : n(fakeBn(modulus)), g(fakeBnNew())
    {
        BN_set_word(g.get(), 2);
        length = BN_num_bytes(n.get());
        paddedG = fakePadded(g.get(), length);
        // k = H(N | padded g), the SRP-6a multiplier, over the modulus octets as the account holds
        // them.
        k = fakeBn(sha512Of({modulus, paddedG}));
    }
};

// The password verifier v = g^x mod N with x = H(salt | H(email:password)). A test that changes
// one of these between the two sign-in requests changes v as well.
FakeBn verifierOf(const FakeSrpGroup &group, const FakeProtonApi::Account &account, BN_CTX *ctx)
{
    const QByteArray inner = sha512Of({account.email.toUtf8() + ':' + account.password.toUtf8()});
    const FakeBn x = fakeBn(sha512Of({account.salt, inner}));
    FakeBn v = fakeBnNew();
    BN_mod_exp(v.get(), group.g.get(), x.get(), group.n.get(), ctx);
    return v;
}

// The body's Code is ten times the HTTP status, so 422 carries 4220; success bodies carry 1000
// instead.
TestHttpResponse fakeProtonError(int status, const char *message)
{
    return TestHttpResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("Code"), status * 10},
                                                            {QStringLiteral("Error"), QString::fromLatin1(message)}}),
                                  status);
}

} // namespace

FakeProtonApi::FakeProtonApi(Account account) : m_account(std::move(account))
{
    // The handler is in place before the server listens. It holds this object's address, so the
    // object must not move while it serves.
    m_http.setHandler([this](const TestHttpRequest &request) { return answer(request); });
    m_http.listen();
}

FakeProtonApi::~FakeProtonApi() = default;

QStringList FakeProtonApi::trail() const
{
    QStringList out;
    for (const TestHttpRequest &request : m_http.requests())
        out.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path.mid(4));
    return out;
}

TestHttpResponse FakeProtonApi::answer(const TestHttpRequest &request)
{
    if (!request.path.startsWith(QLatin1String("/api/")))
        return fakeProtonError(404, "Not found");
    const QString path = request.path.mid(4);
    // The sign-in routes come before the token check because the client has no token yet.
    if (request.method == "POST" && path == QLatin1String("/auth/info"))
        return authInfo(request);
    if (request.method == "POST" && path == QLatin1String("/auth"))
        return auth(request);
    if (request.method != "GET")
        return fakeProtonError(405, "Method not allowed");
    if (request.header("Authorization") != "Bearer " + m_account.accessToken.toUtf8())
        return fakeProtonError(401, "Invalid access token");
    // 0 is the mark that stall() stores; the default of -1 keeps a path without an entry from
    // matching it.
    if (m_statuses.value(path, -1) == 0) {
        TestHttpResponse stalled;
        stalled.stall = true;
        return stalled;
    }
    if (m_statuses.contains(path))
        return fakeProtonError(m_statuses.value(path), "Refused");
    if (!m_answers.contains(path))
        return fakeProtonError(404, "Not found");
    // Works on a copy, so the stored answer stays as the test gave it; a Code of its own is
    // replaced in the response.
    QJsonObject body = m_answers.value(path);
    body.insert(QStringLiteral("Code"), 1000);
    return TestHttpResponse::json(QJsonDocument(body));
}

TestHttpResponse FakeProtonApi::authInfo(const TestHttpRequest &request)
{
    const QJsonObject body = request.json().object();
    if (body.value(QStringLiteral("Username")).toString() != m_account.email)
        return fakeProtonError(422, "Unknown user");
    const FakeSrpGroup group(m_account.modulus);
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    const FakeBn v = verifierOf(group, m_account, ctx.get());
    QByteArray sent;
    // Runs once unless shortEphemeral is set; then it draws until B = k*v + g^b mod N happens to
    // start with a zero octet, so that b and the shortened B still belong together.
    for (;;) {
        m_b = QByteArray(32, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_b.data()), 8);
        const FakeBn b = fakeBn(m_b);
        FakeBn gb = fakeBnNew(), kv = fakeBnNew(), B = fakeBnNew();
        BN_mod_exp(gb.get(), group.g.get(), b.get(), group.n.get(), ctx.get());
        BN_mod_mul(kv.get(), group.k.get(), v.get(), group.n.get(), ctx.get());
        BN_mod_add(B.get(), kv.get(), gb.get(), group.n.get(), ctx.get());
        sent = fakePadded(B.get(), group.length);
        if (!m_account.shortEphemeral)
            break;
        if (sent[0] == '\0') {
            sent = sent.sliced(1);
            break;
        }
    }
    // N is 0 modulo N, a value that an SRP client has to reject.
    if (m_account.ephemeralIsModulus)
        sent = m_account.modulus;
    // Kept exactly as sent, since auth() hashes these octets: a shortened B goes in without its
    // zero.
    m_lastB = sent;
    m_session = QStringLiteral("session-%1").arg(QRandomGenerator::global()->generate());
    // The byte fields wrapped like the service's long base64 texts.
    const auto wrapped = [](const QByteArray &bytes) {
        QByteArray text = bytes.toBase64();
        // Steps by 65 because each inserted break shifts the rest by one: breaks land at 64, 129,
        // 194 and so on, and a text of exactly 64 characters gets none.
        for (qsizetype at = 64; at < text.size(); at += 65)
            text.insert(at, '\n');
        return QString::fromLatin1(text);
    };
    QJsonObject answer{{QStringLiteral("Code"), 1000},
                       {QStringLiteral("Modulus"), wrapped(m_account.modulus)},
                       {QStringLiteral("ServerEphemeral"), wrapped(sent)},
                       {QStringLiteral("Salt"), wrapped(m_account.salt)},
                       {QStringLiteral("SRPSession"), m_session},
                       {QStringLiteral("Version"), m_account.version}};
    return TestHttpResponse::json(QJsonDocument(answer));
}

TestHttpResponse FakeProtonApi::auth(const TestHttpRequest &request)
{
    const QJsonObject body = request.json().object();
    // Each successful authInfo() replaces the session, so an earlier one is refused here.
    if (body.value(QStringLiteral("SRPSession")).toString() != m_session
        || body.value(QStringLiteral("Username")).toString() != m_account.email)
        return fakeProtonError(422, "Invalid session");
    const QByteArray clientEphemeral = QByteArray::fromBase64(
        body.value(QStringLiteral("ClientEphemeral")).toString().toLatin1());
    const QByteArray clientProof = QByteArray::fromBase64(
        body.value(QStringLiteral("ClientProof")).toString().toLatin1());
    const FakeSrpGroup group(m_account.modulus);
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    const FakeBn v = verifierOf(group, m_account, ctx.get());
    const FakeBn A = fakeBn(clientEphemeral);
    // A has to arrive at the full width of N, leading zeros included, because the hashes below
    // take its octets as received.
    if (clientEphemeral.size() != group.length)
        return fakeProtonError(422, "Invalid ephemeral");
    const FakeBn u = fakeBn(sha512Of({clientEphemeral, m_lastB}));
    // S = (A * v^u)^b mod N
    FakeBn vu = fakeBnNew(), base = fakeBnNew(), S = fakeBnNew();
    BN_mod_exp(vu.get(), v.get(), u.get(), group.n.get(), ctx.get());
    BN_mod_mul(base.get(), A.get(), vu.get(), group.n.get(), ctx.get());
    const FakeBn b = fakeBn(m_b);
    BN_mod_exp(S.get(), base.get(), b.get(), group.n.get(), ctx.get());
    // K hashes S at full width, so a leading zero octet in S counts.
    const QByteArray K = sha512Of({fakePadded(S.get(), group.length)});
    QByteArray groupHash = sha512Of({m_account.modulus});
    const QByteArray gHash = sha512Of({group.paddedG});
    for (qsizetype i = 0; i < groupHash.size(); ++i)
        groupHash[i] = char(groupHash[i] ^ gHash[i]);
    const QByteArray expected = sha512Of(
        {groupHash, sha512Of({m_account.email.toUtf8()}), m_account.salt, clientEphemeral, m_lastB, K});
    if (clientProof != expected)
        return fakeProtonError(422, "Incorrect login credentials. Please try again.");
    QByteArray serverProof = sha512Of({clientEphemeral, clientProof, K});
    // Flipping one bit keeps the proof's length, so a client notices it by comparing the value,
    // not the size.
    if (m_account.wrongServerProof)
        serverProof[0] = char(serverProof[0] ^ 1);
    QJsonObject answer{{QStringLiteral("Code"), 1000}, {QStringLiteral("UID"), QStringLiteral("uid-1")}};
    if (m_account.sendAccessToken)
        answer.insert(QStringLiteral("AccessToken"), m_account.accessToken);
    if (!m_account.refreshToken.isEmpty())
        answer.insert(QStringLiteral("RefreshToken"), m_account.refreshToken);
    if (m_account.sendServerProof)
        answer.insert(QStringLiteral("ServerProof"), QString::fromLatin1(serverProof.toBase64()));
    return TestHttpResponse::json(QJsonDocument(answer));
}
