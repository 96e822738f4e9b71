#include "features/ssh_key/data/ssh_key_generator.h"

#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "core/crypto/key_pair_generation.h"
#include "core/crypto/secure_random.h"
#include "features/ssh_key/data/ssh_wire_buffer.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kRsaModulusBits = 4096;
constexpr std::uint32_t kRsaPublicExponent = 65537;
constexpr qsizetype kBase64LineLength = 70;

// Leaves no copy of key material in a buffer that is about to be dropped.
void wipe(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    volatile char *p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

struct Blobs
{
    QByteArray typeName;
    QByteArray publicBlob;
    SecureBytes privateBlob;
};

Blobs rsaBlobs()
{
    const RsaKeyNumbers key = generateRsaKeyPair(kRsaModulusBits, kRsaPublicExponent);
    Blobs blobs{QByteArrayLiteral("ssh-rsa"), {}, {}};
    SshWireBuffer pub;
    pub.writeString(blobs.typeName);
    pub.writeMpint(key.e);
    pub.writeMpint(key.n);
    blobs.publicBlob = pub.bytes().toByteArray();
    SshWireBuffer priv;
    priv.writeString(blobs.typeName);
    priv.writeMpint(key.n);
    priv.writeMpint(key.e);
    priv.writeMpint(key.d.view());
    priv.writeMpint(key.iqmp.view());
    priv.writeMpint(key.p.view());
    priv.writeMpint(key.q.view());
    blobs.privateBlob = priv.bytes();
    return blobs;
}

Blobs ed25519Blobs()
{
    const Ed25519KeyBytes key = generateEd25519KeyPair();
    Blobs blobs{QByteArrayLiteral("ssh-ed25519"), {}, {}};
    SshWireBuffer pub;
    pub.writeString(blobs.typeName);
    pub.writeString(key.publicKey);
    blobs.publicBlob = pub.bytes().toByteArray();
    // OpenSSH keeps the seed followed by the public key as its 64-byte private key.
    SshWireBuffer secret;
    secret.writeRaw(key.seed.view());
    secret.writeRaw(key.publicKey);
    SshWireBuffer priv;
    priv.writeString(blobs.typeName);
    priv.writeString(key.publicKey);
    priv.writeString(secret.bytes().view());
    blobs.privateBlob = priv.bytes();
    return blobs;
}

Blobs ecdsaBlobs()
{
    const EcP256KeyNumbers key = generateEcP256KeyPair();
    Blobs blobs{QByteArrayLiteral("ecdsa-sha2-nistp256"), {}, {}};
    const QByteArray curve = QByteArrayLiteral("nistp256");
    // The uncompressed point (SEC 1, 2.3.3).
    const QByteArray q = QByteArray(1, '\x04') + SshKeyEncoding::fixedBytes(key.x) + SshKeyEncoding::fixedBytes(key.y);
    SshWireBuffer pub;
    pub.writeString(blobs.typeName);
    pub.writeString(curve);
    pub.writeString(q);
    blobs.publicBlob = pub.bytes().toByteArray();
    SshWireBuffer priv;
    priv.writeString(blobs.typeName);
    priv.writeString(curve);
    priv.writeString(q);
    priv.writeMpint(key.d.view());
    blobs.privateBlob = priv.bytes();
    return blobs;
}

} // namespace

namespace SshKeyEncoding {

QByteArray fixedBytes(QByteArrayView magnitude, qsizetype length)
{
    if (magnitude.size() >= length)
        return magnitude.last(length).toByteArray();
    return QByteArray(length - magnitude.size(), '\0') + magnitude.toByteArray();
}

QByteArray asciiComment(const QString &comment)
{
    for (const QChar c : comment) {
        if (c.unicode() > 0x7F)
            throw CodedException(QStringLiteral("ssh_key_comment_not_ascii"));
    }
    return comment.toLatin1();
}

QString publicKeyLine(QByteArrayView typeName, QByteArrayView publicBlob, QByteArrayView comment)
{
    QByteArray line = typeName.toByteArray() + ' ' + publicBlob.toByteArray().toBase64();
    if (!comment.isEmpty())
        line += ' ' + comment.toByteArray();
    return QString::fromLatin1(line);
}

SecureBytes privateSection(std::uint32_t check, QByteArrayView privateBlob, QByteArrayView comment)
{
    SshWireBuffer section;
    // Equal check values tell a reader that a passphrase (none here) decrypted the section.
    section.writeUint32(check);
    section.writeUint32(check);
    section.writeRaw(privateBlob);
    section.writeString(comment);
    const std::size_t padding = (8 - section.size() % 8) % 8;
    for (std::size_t i = 1; i <= padding; ++i) {
        const char value = char(i);
        section.writeRaw(QByteArrayView(&value, 1));
    }
    return section.bytes();
}

QString privateKeyFile(QByteArrayView publicBlob, QByteArrayView privateSection)
{
    SshWireBuffer container;
    container.writeRaw(QByteArrayView("openssh-key-v1\0", 15));
    container.writeString("none"); // cipher
    container.writeString("none"); // key derivation
    container.writeString({});     // key derivation options
    container.writeUint32(1);      // number of keys
    container.writeString(publicBlob);
    container.writeString(privateSection);
    const SecureBytes bytes = container.bytes();
    QByteArray base64 =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toBase64();
    QString text = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n");
    text.reserve(base64.size() + base64.size() / kBase64LineLength + 80);
    for (qsizetype at = 0; at < base64.size(); at += kBase64LineLength) {
        text += QLatin1StringView(base64.constData() + at, std::min(kBase64LineLength, base64.size() - at));
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("-----END OPENSSH PRIVATE KEY-----\n");
    wipe(base64);
    return text;
}

QString fingerprint(QByteArrayView publicBlob)
{
    const QByteArray digest = sha256(publicBlob).toBase64(QByteArray::OmitTrailingEquals);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

} // namespace SshKeyEncoding

SshKeyPair generateSshKeyPair(const QString &comment, SshKeyType type)
{
    // Refused before the key pair is made: an RSA key would otherwise be searched for in vain.
    const QByteArray asciiComment = SshKeyEncoding::asciiComment(comment);
    Blobs blobs;
    switch (type) {
    case SshKeyType::Rsa: blobs = rsaBlobs(); break;
    case SshKeyType::Ed25519: blobs = ed25519Blobs(); break;
    case SshKeyType::Ecdsa: blobs = ecdsaBlobs(); break;
    }
    SshKeyPair pair;
    pair.publicKey = SshKeyEncoding::publicKeyLine(blobs.typeName, blobs.publicBlob, asciiComment);
    SecureRandom random;
    const SecureBytes section = SshKeyEncoding::privateSection(random.nextWord(), blobs.privateBlob.view(),
                                                               asciiComment);
    pair.privateKey = SshKeyEncoding::privateKeyFile(blobs.publicBlob, section.view());
    pair.fingerprint = SshKeyEncoding::fingerprint(blobs.publicBlob);
    return pair;
}

QCoro::Task<SshKeyPair> SshKeyGenerator::generate(QString comment, SshKeyType type)
{
    WorkerRunner &worker = m_worker;
    auto generating = worker.run([comment, type] { return generateSshKeyPair(comment, type); });
    co_return co_await generating;
}
