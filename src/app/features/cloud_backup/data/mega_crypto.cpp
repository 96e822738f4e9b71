/*
 * Carries out the cryptography of MEGA's protocol on top of AES-128 and big-number arithmetic. For
 * signing in, prepareKey turns the password into a key that opens the master key, the master key
 * opens the RSA private key, and decryptSessionId uses that to recover the session id. For files,
 * a random key and nonce drive aesCtrEncrypt and condensedMac, and encryptNodeKey wraps the key
 * under the master key. No state is kept between calls, and binary values travel as base64 text
 * without padding.
 */
#include "features/cloud_backup/data/mega_crypto.h"

#include "core/crypto/aes128.h"
#include "core/crypto/big_unsigned.h"
#include "core/crypto/crypto_primitives.h"
#include "core/coded_failures.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace MegaCrypto {

namespace {

// The round counts belong to MEGA's definition of the password key and the user hash. Any other
// number gives values that do not match the account.
constexpr int kPasswordKeyRounds = 65536;
constexpr int kUserHashRounds = 16384;
constexpr qsizetype kSessionIdBytes = 43;
constexpr qsizetype kMegaNonceSize = 8;

void wordToBytes(std::uint32_t word, std::uint8_t *out)
{
    // Highest byte first whatever the machine's byte order: 0x93C467E3 becomes 93 C4 67 E3.
    out[0] = std::uint8_t(word >> 24);
    out[1] = std::uint8_t(word >> 16);
    out[2] = std::uint8_t(word >> 8);
    out[3] = std::uint8_t(word);
}

// Words 4k..4k+3 of `words` as one 16-byte block, zero words past the end.
std::array<std::uint8_t, 16> megaBlockOfWords(const A32 &words, std::size_t firstWord)
{
    std::array<std::uint8_t, 16> block{};
    for (std::size_t i = 0; i < 4 && firstWord + i < words.size(); ++i)
        wordToBytes(words[firstWord + i], block.data() + 4 * i);
    return block;
}

void wipeWords(A32 &words)
{
    // Writing through volatile keeps the compiler from dropping these stores as useless just
    // before the vector is freed.
    volatile std::uint32_t *p = words.data();
    for (std::size_t i = 0; i < words.size(); ++i)
        p[i] = 0;
}

} // namespace

QString megaBase64Encode(QByteArrayView bytes)
{
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray megaBase64Decode(const QString &text)
{
    // Characters outside Latin-1 become "?", which is not in the base64 alphabet, so the decoder
    // below refuses them.
    QByteArray ascii = text.toLatin1();
    // A lone character after the last group of four encodes no whole byte.
    if (ascii.size() % 4 == 1)
        throw FormatError(QStringLiteral("Invalid MEGA base64"));
    // Restores the padding MEGA leaves out: "QQ" gets two "=" and decodes to the single byte "A".
    // The outer % 4 adds nothing to a text of whole groups.
    ascii.append(QByteArray((4 - ascii.size() % 4) % 4, '='));
    // Without the abort option Qt skips foreign characters and returns other bytes instead of an
    // error.
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64UrlEncoding
                                                             | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid MEGA base64"));
    return std::move(*decoded);
}

A32 bytesToA32(QByteArrayView bytes)
{
    // Rounded up, with zeros in the unused low bytes: the five bytes of "abcde" give 0x61626364
    // and 0x65000000. The inner cast to an unsigned byte stops values from 0x80 up from spreading
    // their sign over the word.
    A32 words(std::size_t((bytes.size() + 3) / 4), 0);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        words[std::size_t(i / 4)] |= std::uint32_t(std::uint8_t(bytes[i])) << (24 - 8 * (i % 4));
    return words;
}

A32 strToA32(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    A32 words = bytesToA32(utf8);
    // The text may be a password, as in prepareKey, so the temporary copy is wiped.
    cleanseBytes(utf8);
    return words;
}

QByteArray a32ToBytes(const A32 &words)
{
    // The length is a multiple of four, so zeros that bytesToA32 filled in come back as bytes; the
    // original length is not kept.
    QByteArray bytes(qsizetype(words.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < words.size(); ++i)
        wordToBytes(words[i], reinterpret_cast<std::uint8_t *>(bytes.data()) + 4 * i);
    return bytes;
}

QByteArray aesEcbEncrypt(QByteArrayView key, QByteArrayView block)
{
    // Limits this function to a single block; longer values go to aes128EcbEncrypt directly.
    if (block.size() != kAesBlockSize)
        throw CryptoError(QStringLiteral("AES block must be 16 bytes"));
    return aes128EcbEncrypt(key, block);
}

SecureBytes aesEcbDecrypt(QByteArrayView key, QByteArrayView block)
{
    if (block.size() != kAesBlockSize)
        throw CryptoError(QStringLiteral("AES block must be 16 bytes"));
    return aes128EcbDecrypt(key, block);
}

SecureBytes prepareKey(const QString &password)
{
    A32 words = strToA32(password);
    // An empty password still makes one (all-zero) block.
    const std::size_t blockCount = std::max<std::size_t>(1, (words.size() + 3) / 4);
    // One cipher for each 16 bytes of the password, set up once and reused in every round. A
    // 20-character ASCII password makes five words and so two blocks, the second ending in twelve
    // zero bytes.
    std::vector<std::unique_ptr<Aes128BlockEncryptor>> ciphers;
    for (std::size_t b = 0; b < blockCount; ++b) {
        auto block = megaBlockOfWords(words, 4 * b);
        ciphers.push_back(
            std::make_unique<Aes128BlockEncryptor>(QByteArrayView(reinterpret_cast<const char *>(block.data()), 16)));
        std::fill(block.begin(), block.end(), 0);
    }
    wipeWords(words);

    // The starting value is fixed by MEGA's scheme; a change in any word gives a different key for
    // every password.
    SecureBytes r = SecureBytes::fromByteArray(a32ToBytes({0x93C467E3, 0x7DB0C7A4, 0xD1BE3F81, 0x0152CB56}));
    // Each round runs through all ciphers in order, each encrypting the previous one's output in
    // place. Swapping the two loops would give another key. Two ciphers make 131072 encryptions.
    for (int round = 0; round < kPasswordKeyRounds; ++round)
        for (const auto &cipher : ciphers)
            cipher->encryptBlock(r.data(), r.data());
    return r;
}

QString stringHash(const QString &text, QByteArrayView key)
{
    const A32 words = strToA32(text);
    A32 h(4, 0);
    // Folds a text of any length into four words: words 0, 4, 8 and so on meet in h[0].
    for (std::size_t i = 0; i < words.size(); ++i)
        h[i % 4] ^= words[i];
    auto block = megaBlockOfWords(h, 0);
    Aes128BlockEncryptor cipher(key);
    for (int round = 0; round < kUserHashRounds; ++round)
        cipher.encryptBlock(block.data(), block.data());
    // Only bytes 0 to 3 and 8 to 11 of the final block make up the hash: eight bytes, or eleven
    // base64 characters.
    QByteArray hash(8, Qt::Uninitialized);
    std::copy(block.begin(), block.begin() + 4, hash.begin());
    std::copy(block.begin() + 8, block.begin() + 12, hash.begin() + 4);
    return megaBase64Encode(hash);
}

SecureBytes decryptMasterKey(const QString &k, QByteArrayView passwordKey)
{
    QByteArray wrapped = megaBase64Decode(k);
    SecureBytes key = aes128EcbDecrypt(passwordKey, wrapped);
    cleanseBytes(wrapped);
    return key;
}

SecureBytes decryptPrivateKey(const QString &privk, QByteArrayView masterKey)
{
    // Checked before first(), which needs 16 bytes to be there. Only those 16 serve as the key,
    // even when the master key is longer.
    if (masterKey.size() < kAes128KeySize)
        throw CryptoError(QStringLiteral("AES-128 key must be 16 bytes"));
    QByteArray wrapped = megaBase64Decode(privk);
    SecureBytes key = aes128EcbDecrypt(masterKey.first(kAes128KeySize), wrapped);
    cleanseBytes(wrapped);
    return key;
}

Mpi readMpi(QByteArrayView bytes, qsizetype position)
{
    if (position < 0 || position + 2 > bytes.size())
        throw FormatError(QStringLiteral("MEGA number runs past the end"));
    // The two-byte prefix counts bits, not bytes. For 00 09 01 FF it says 9, which rounds up to
    // two bytes: the value is 01 FF and four bytes were read.
    const qsizetype bits = qsizetype(std::uint8_t(bytes[position])) << 8 | std::uint8_t(bytes[position + 1]);
    const qsizetype length = (bits + 7) / 8;
    // The check above guarantees that the right side is not negative. A prefix of zero is allowed
    // and gives an empty value.
    if (length > bytes.size() - position - 2)
        throw FormatError(QStringLiteral("MEGA number runs past the end"));
    // The value is a view into `bytes`, so the caller's buffer must outlive it.
    return {bytes.sliced(position + 2, length), 2 + length};
}

PrivateKeyNumbers privateKeyNumbers(QByteArrayView privateKey)
{
    std::vector<QByteArrayView> numbers;
    // Takes p, q, d and u in that order and stops after the fourth, so padding behind it is
    // ignored. Every number consumes at least its two prefix bytes, so the loop moves on even for
    // an empty one.
    for (qsizetype position = 0; numbers.size() < 4 && position < privateKey.size();) {
        const Mpi mpi = readMpi(privateKey, position);
        numbers.push_back(mpi.value);
        position += mpi.bytesRead;
    }
    if (numbers.size() < 3)
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    // u may be missing and is then an empty view. All four point into `privateKey`, which must
    // stay alive and unchanged while they are used.
    return {numbers[0], numbers[1], numbers[2], numbers.size() > 3 ? numbers[3] : QByteArrayView()};
}

std::uint32_t checkedPublicExponent(QByteArrayView privateKey)
{
    const PrivateKeyNumbers key = privateKeyNumbers(privateKey);
    // The private key holds no public exponent, so it is worked out from the other numbers. None
    // found means the key is unusable, and the answer is refused.
    const std::optional<std::uint32_t> e = rsaPublicExponentOf(key.p, key.q, key.d, key.u);
    if (!e)
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    return *e;
}

bool publicKeyMatches(const QString &pubk, QByteArrayView privateKey)
{
    const PrivateKeyNumbers key = privateKeyNumbers(privateKey);
    const QByteArray publicKey = megaBase64Decode(pubk);
    const Mpi n = readMpi(publicKey, 0);
    const Mpi e = readMpi(publicKey, n.bytesRead);
    const std::optional<std::uint32_t> exponent = rsaPublicExponentOf(key.p, key.q, key.d, key.u);
    // Numbers may arrive with leading zeros. 65537 in four bytes is 00 01 00 01 and becomes 01 00
    // 01, so it equals the same value stored in three bytes.
    const auto strip = [](QByteArrayView number) {
        while (!number.isEmpty() && number.front() == '\0')
            number = number.sliced(1);
        return number;
    };
    // Filled only when there is an exponent; the return tests that first, so the uninitialized
    // bytes are never compared.
    QByteArray ownExponent(4, Qt::Uninitialized);
    if (exponent)
        qToBigEndian(*exponent, ownExponent.data());
    return exponent && strip(n.value) == QByteArrayView(bigUnsignedProduct(key.p, key.q))
           && strip(e.value) == strip(ownExponent);
}

QString decryptSessionId(const QString &csid, QByteArrayView privateKey)
{
    const PrivateKeyNumbers key = privateKeyNumbers(privateKey);
    const QByteArray n = bigUnsignedProduct(key.p, key.q);

    QByteArray challenge = megaBase64Decode(csid);
    // Plain RSA: the challenge to the power d modulo n, with n computed as p times q because the
    // private key does not store it.
    const SecureBytes m = bigUnsignedModPow(readMpi(challenge, 0).value, key.d, n);
    cleanseBytes(challenge);

    // Aligns the number to the right in a frame two bytes shorter than p and q together. With
    // 128-byte primes that is 254 bytes, and a 253-byte m goes in at offset 1, so a dropped
    // leading zero does not shift the session id. Taking the larger size keeps the offset from
    // going negative when m is longer.
    const qsizetype frameSize = std::max(key.p.size() + key.q.size() - 2, qsizetype(m.size()));
    SecureBytes frame{std::size_t(frameSize)};
    std::copy(m.data(), m.data() + m.size(), frame.data() + (frameSize - qsizetype(m.size())));
    // The session id is the start of the frame; the minimum guards first() against a frame shorter
    // than that.
    return megaBase64Encode(frame.view().first(std::min(frameSize, kSessionIdBytes)));
}

bool isSessionId(const QString &text)
{
    // The length of 43 bytes in unpadded base64: (43 * 4 + 2) / 3 = 58 characters, the form
    // decryptSessionId returns for a full-length id.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{%1}$").arg((kSessionIdBytes * 4 + 2) / 3));
    return form.match(text).hasMatch();
}

SecureBytes generateFileKey()
{
    return randomKey(std::size_t(kAes128KeySize));
}

QByteArray generateNonce()
{
    return randomBytes(kMegaNonceSize);
}

QByteArray encryptNodeKey(QByteArrayView key, QByteArrayView masterKey)
{
    // Both are cut to 16 bytes below, so longer input is accepted and its rest ignored.
    if (key.size() < kAes128KeySize || masterKey.size() < kAes128KeySize)
        throw CryptoError(QStringLiteral("AES-128 key must be 16 bytes"));
    return aes128EcbEncrypt(masterKey.first(kAes128KeySize), key.first(kAes128KeySize));
}

QByteArray aesCtrEncrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView data)
{
    if (nonce.size() < kMegaNonceSize)
        throw CryptoError(QStringLiteral("MEGA nonce must be 8 bytes"));
    // The nonce fills the upper half of the counter block and the block count starts at zero in
    // the lower half. CTR mode is its own inverse, so the same call with the same key and nonce
    // also decrypts.
    QByteArray counter = nonce.first(kMegaNonceSize).toByteArray();
    counter.append(QByteArray(8, '\0'));
    return aes128Ctr(key, counter, data);
}

QByteArray encryptAttributes(const QJsonObject &attributes, QByteArrayView key)
{
    if (key.size() < kAes128KeySize)
        throw CryptoError(QStringLiteral("AES-128 key must be 16 bytes"));
    // The "MEGA" marker stands before the JSON in every attribute block of the protocol.
    QByteArray text = "MEGA" + QJsonDocument(attributes).toJson(QJsonDocument::Compact);
    // Fills up to whole blocks with zeros: 20 bytes get twelve more. The outer modulo keeps 32
    // bytes at 32 instead of adding an empty block.
    text.append(QByteArray((kAesBlockSize - text.size() % kAesBlockSize) % kAesBlockSize, '\0'));
    return aes128CbcEncryptBlocks(key.first(kAes128KeySize), QByteArray(kAesBlockSize, '\0'), text);
}

QJsonObject decryptAttributes(QByteArrayView bytes, QByteArrayView key)
{
    if (key.size() < kAes128KeySize)
        throw CryptoError(QStringLiteral("AES-128 key must be 16 bytes"));
    QByteArray plain = aes128CbcDecryptBlocks(key.first(kAes128KeySize), QByteArray(kAesBlockSize, '\0'), bytes);
    qsizetype end = plain.size();
    // Removes the zero padding, whose length is not stored. JSON text ends in a brace, so no
    // content is lost.
    while (end > 0 && plain[end - 1] == '\0')
        --end;
    plain.truncate(end);
    const QString text = QString::fromUtf8(plain);
    // Starts the JSON at the first brace, which skips the "MEGA" marker.
    const qsizetype brace = text.indexOf(QLatin1Char('{'));
    if (brace < 0)
        throw FormatError(QStringLiteral("Invalid MEGA attr"));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.mid(brace).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("Invalid MEGA attr JSON: ") + error.errorString());
    if (!json.isObject())
        throw FormatError(QStringLiteral("Invalid MEGA attr"));
    return json.object();
}

} // namespace MegaCrypto

namespace MegaCrypto {

QByteArray condensedMac(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext)
{
    if (key.size() < kAes128KeySize || nonce.size() < kMegaNonceSize)
        throw CryptoError(QStringLiteral("MEGA file key must be 16 bytes and its nonce 8"));
    // The eight nonce bytes twice over make the 16-byte starting block, the same for every chunk.
    const QByteArray iv = nonce.first(kMegaNonceSize).toByteArray().repeated(2);
    QByteArray fileMac(kAesBlockSize, '\0');
    Aes128BlockEncryptor condense(key.first(kAes128KeySize));
    // Chunks of 128 KiB, 256 KiB, ... up to 1 MiB, then 1 MiB each.
    qsizetype position = 0;
    // The chunk borders are part of the result. A file of 300 KiB gives chunks of 128 KiB and 172
    // KiB, since step 2 would allow 256 but only 172 remain. An empty file skips the loop and ends
    // as eight zero bytes.
    for (qsizetype step = 1; position < plaintext.size(); step = std::min<qsizetype>(step + 1, 8)) {
        QByteArrayView chunk = plaintext.sliced(position, std::min(step * 128 * 1024, plaintext.size() - position));
        position += chunk.size();
        QByteArray padded;
        // Only the last chunk can need padding, as the full sizes are multiples of 16.
        if (chunk.size() % kAesBlockSize != 0) {
            padded = chunk.toByteArray();
            padded.append(QByteArray(kAesBlockSize - chunk.size() % kAesBlockSize, '\0'));
            // The view now points into `padded`, so that buffer may be wiped only after the
            // chunk's MAC is computed.
            chunk = padded;
        }
        // The last CBC block depends on everything before it, so it alone serves as the chunk's
        // MAC.
        const QByteArray chunkMac = aes128CbcEncryptBlocks(key.first(kAes128KeySize), iv, chunk).last(kAesBlockSize);
        cleanseBytes(padded);
        // Each chunk's MAC is mixed in and the sum encrypted before the next one, so the order of
        // the chunks counts too.
        for (qsizetype i = 0; i < kAesBlockSize; ++i)
            fileMac[i] = char(fileMac[i] ^ chunkMac[i]);
        auto *block = reinterpret_cast<std::uint8_t *>(fileMac.data());
        condense.encryptBlock(block, block);
    }
    // Halves the 16 bytes by XOR: bytes 0 to 3 with 4 to 7, then 8 to 11 with 12 to 15. These
    // eight are what MegaFileKey holds as its condensed MAC.
    QByteArray metaMac(kMegaNonceSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < 4; ++i) {
        metaMac[i] = char(fileMac[i] ^ fileMac[i + 4]);
        metaMac[i + 4] = char(fileMac[i + 8] ^ fileMac[i + 12]);
    }
    return metaMac;
}

} // namespace MegaCrypto
