/*
 * Reads the outer header of a KeePass file, from the signatures to the end-of-header field, into a
 * `KdbxHeader`. The version comes first because it sets the width of the field sizes and which
 * fields are required. The fields follow as id, size and data, and version 4's key derivation
 * settings are parsed further as a variant map. Nothing is decrypted here, and damaged or
 * unsupported input ends in a `KdbxFailure`.
 */
#include "features/import/data/keepass/kdbx_header.h"

#include "features/import/data/keepass/kdbx_bytes.h"
#include "features/import/data/keepass/kdbx_failure.h"

namespace {

constexpr std::uint32_t kSignature1 = 0x9AA2D903;
constexpr std::uint32_t kSignature2 = 0xB54BFB67;

enum Field : std::uint8_t {
    endOfHeader = 0,
    cipherId = 2,
    compressionFlags = 3,
    masterSeed = 4,
    transformSeed = 5,
    transformRounds = 6,
    encryptionIv = 7,
    protectedStreamKey = 8,
    streamStartBytes = 9,
    innerRandomStreamId = 10,
    kdfParameters = 11,
};

void require(bool ok, const char *what)
{
    if (!ok)
        KdbxFailure::corrupt(QString::fromLatin1(what));
}

} // namespace

KdbxHeader parseKdbxHeader(QByteArrayView file)
{
    KdbxBytes in(file);
    // Two signatures and the version take 4 bytes each. Testing for 12 first makes a very short
    // file "not a database" instead of a damaged one.
    if (in.remaining() < 12)
        KdbxFailure::notADatabase();
    const std::uint32_t signature1 = in.u32();
    const std::uint32_t signature2 = in.u32();
    if (signature1 != kSignature1 || signature2 != kSignature2)
        KdbxFailure::notADatabase();
    const std::uint32_t version = in.u32();
    KdbxHeader header;
    // The upper 16 bits hold the major version and the lower 16 the minor: 0x00040001 is 4.1. Any
    // minor version of 3 or 4 is accepted.
    header.majorVersion = int(version >> 16);
    if (header.majorVersion != 3 && header.majorVersion != 4)
        KdbxFailure::unsupported(QStringLiteral("KDBX version %1.%2").arg(version >> 16).arg(version & 0xFFFF));
    const bool v4 = header.majorVersion == 4;

    bool ended = false;
    while (!ended) {
        const std::uint8_t id = in.u8();
        // Version 4 widened the size from 2 bytes to 4; reading the wrong width would misplace
        // every field that follows.
        const std::uint32_t size = v4 ? in.u32() : in.u16();
        if (size > std::uint32_t(in.remaining()))
            KdbxFailure::corrupt(QStringLiteral("header field longer than the file"));
        const QByteArrayView data = in.take(qsizetype(size));
        switch (id) {
        // The end field's data has already been taken by now, so the position lies behind it when
        // the loop stops.
        case endOfHeader: ended = true; break;
        case cipherId: header.cipherId = data.toByteArray(); break;
        case compressionFlags:
            // `kdbxLe32` accepts shorter or longer input without complaint, so the exact size has
            // to be checked here.
            require(data.size() == 4, "bad compression field");
            header.compression = kdbxLe32(data);
            break;
        case masterSeed: header.masterSeed = data.toByteArray(); break;
        case transformSeed: header.transformSeed = data.toByteArray(); break;
        case transformRounds:
            require(data.size() == 8, "bad transform rounds field");
            header.transformRounds = kdbxLe64(data);
            break;
        case encryptionIv: header.encryptionIv = data.toByteArray(); break;
        case protectedStreamKey: header.protectedStreamKey = data.toByteArray(); break;
        case streamStartBytes: header.streamStartBytes = data.toByteArray(); break;
        case innerRandomStreamId:
            require(data.size() == 4, "bad inner stream field");
            header.innerStreamId = kdbxLe32(data);
            break;
        case kdfParameters: header.kdfParameters = parseKdbxVariantMap(data); break;
        default:
            // Comments and public custom data carry nothing this reader needs.
            break;
        }
    }
    // The offset of the first byte after the header.
    header.length = in.position();
    // Checked after the loop because the fields may come in any order.
    require(header.masterSeed.size() == 32, "bad master seed");
    if (header.compression > 1)
        KdbxFailure::unsupported(QStringLiteral("compression %1").arg(header.compression));
    // Version 4 keeps its transform seed among the key derivation parameters and has no stream
    // start bytes, so these two are demanded of version 3 only.
    if (!v4) {
        require(header.transformSeed.size() == 32, "bad transform seed");
        require(header.streamStartBytes.size() == 32, "bad stream start bytes");
    }
    return header;
}

KdbxVariantMap parseKdbxVariantMap(QByteArrayView bytes)
{
    KdbxBytes in(bytes);
    const std::uint16_t version = in.u16();
    // Only the high byte has to match: 0x0105 is accepted, 0x0200 is not.
    if ((version & 0xFF00) != 0x0100)
        KdbxFailure::unsupported(QStringLiteral("variant dictionary version %1").arg(version, 4, 16, QLatin1Char('0')));
    KdbxVariantMap map;
    for (;;) {
        const std::uint8_t type = in.u8();
        // A zero type ends the map and has neither key nor value behind it. Data that stops
        // without it fails in the next read.
        if (type == 0)
            break;
        const std::uint32_t keyLength = in.u32();
        if (keyLength > std::uint32_t(in.remaining()))
            KdbxFailure::corrupt(QStringLiteral("variant key longer than the data"));
        const QString key = QString::fromUtf8(in.take(qsizetype(keyLength)));
        const std::uint32_t valueLength = in.u32();
        if (valueLength > std::uint32_t(in.remaining()))
            KdbxFailure::corrupt(QStringLiteral("variant value longer than the data"));
        // The value is kept as raw bytes beside its type, and copied, so the map does not depend
        // on the file's buffer.
        map.insert(key, KdbxVariant{type, in.take(qsizetype(valueLength)).toByteArray()});
    }
    return map;
}
