/*
 * Decrypts many cipher strings in a row while reusing key setups and buffers. For each item,
 * beginItem must run first: it selects the owner's keys or unwraps the item's own key, and leaves
 * the choice in m_current. The text and bytes calls then decrypt under that choice and copy the
 * result out of the shared scratch, which the next value overwrites. A standalone function does
 * the same for a single value with its own keys and scratch.
 */
#include "core/crypto/batch_decrypt.h"

#include "core/crypto/cipher_string.h"
#include "core/crypto/crypto_primitives.h"

#include <exception>
#include <type_traits>

// Buffers reused for every value of a run.
struct DecryptScratch
{
    QByteArray iv;
    QByteArray ciphertext;
    QByteArray mac;
    QByteArray plain;

    // Only the plaintext is wiped; the other buffers hold what the stored cipher string already
    // contains.
    ~DecryptScratch() { plain.fill('\0'); }
};

namespace {

// The plaintext stays in scratch.plain until the next value. From a text, or from its UTF-8 bytes,
// which read alike: no character or byte beyond ASCII is a type digit or a base64 character.
template<typename View>
std::optional<QByteArrayView> decryptValue(View text, CbcHmacDecryptor &decryptor, DecryptScratch &scratch)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto prefix = splitCipherStringPrefix(text);
    // The RSA type cannot be opened with the symmetric keys used here.
    if (!prefix || prefix->encType == CipherString::kRsaOaepSha1)
        return std::nullopt;
    const View body = prefix->body;
    const auto bar = [] {
        if constexpr (std::is_same_v<View, QStringView>)
            return u'|';
        else
            return '|';
    }();
    const qsizetype bar1 = body.indexOf(bar);
    if (bar1 < 0)
        return std::nullopt;
    const qsizetype bar2 = body.indexOf(bar, bar1 + 1);
    if (bar2 < 0)
        return std::nullopt; // no MAC part
    const qsizetype bar3 = body.indexOf(bar, bar2 + 1);
    // Anything after a third bar is ignored: "iv|data|mac|more" is read as "iv|data|mac".
    const View macPart = bar3 < 0 ? body.sliced(bar2 + 1) : body.sliced(bar2 + 1, bar3 - bar2 - 1);
    // The order matters: each step needs the buffers filled before it, and nothing is decrypted
    // until the MAC has matched.
    if (!decodeStrictBase64(body.first(bar1), scratch.iv)
        || !decodeStrictBase64(body.sliced(bar1 + 1, bar2 - bar1 - 1), scratch.ciphertext)
        || !decodeStrictBase64(macPart, scratch.mac)
        || !decryptor.macMatches(scratch.iv, scratch.ciphertext, scratch.mac)
        || !decryptor.decryptBlocks(scratch.iv, scratch.ciphertext, scratch.plain))
        return std::nullopt;
    // back() needs at least one byte, so this relies on decryptBlocks returning false for an empty
    // ciphertext.
    const int pad = quint8(scratch.plain.back());
    if (pad < 1 || pad > kAesBlockSize)
        return std::nullopt;
    // 32 plaintext bytes ending in 5 give a view of 27. A single block ending in 16 gives an empty
    // view, which is a present but empty value, not an absent one.
    return QByteArrayView(scratch.plain).chopped(pad);
}

} // namespace

BatchDecryptor::BatchDecryptor(const SecureBytes &encKey, const SecureBytes &macKey, const OrgKeyMap &orgKeys)
    : m_encKey(encKey), m_macKey(macKey), m_orgKeys(orgKeys), m_scratch(std::make_unique<DecryptScratch>())
{
}

// Defined here because the header only forward-declares the scratch and decryptor types, and
// unique_ptr needs them complete to delete them.
BatchDecryptor::~BatchDecryptor() = default;

void BatchDecryptor::beginItem(const std::optional<QString> &organizationId, const std::optional<QByteArray> &itemKey)
{
    CbcHmacDecryptor &outer = ownerKeys(organizationId);
    m_current = &outer;
    if (!itemKey)
        return;
    // The previous item's key goes first, and m_current stays null until the new one is ready. If
    // unwrapping fails or throws, the item's values read as absent instead of being tried under
    // the wrong keys.
    m_itemKeys.reset();
    m_current = nullptr;
    const auto plain = decryptValue(QByteArrayView(*itemKey), outer, *m_scratch);
    if (plain && plain->size() == 64) {
        m_itemKeys = std::make_unique<CbcHmacDecryptor>(plain->first(32), plain->sliced(32, 32));
        m_current = m_itemKeys.get();
    }
}

std::optional<QByteArrayView> BatchDecryptor::plain(const std::optional<QByteArray> &cipher)
{
    // m_current is also null before the first beginItem, so values asked for too early come back
    // absent.
    return cipher && m_current ? decryptValue(QByteArrayView(*cipher), *m_current, *m_scratch) : std::nullopt;
}

std::optional<QString> BatchDecryptor::text(const std::optional<QByteArray> &cipher)
{
    const auto decrypted = plain(cipher);
    return decrypted ? decodeUtf8Strict(*decrypted) : std::nullopt;
}

std::optional<QByteArray> BatchDecryptor::bytes(const std::optional<QByteArray> &cipher)
{
    const auto decrypted = plain(cipher);
    return decrypted ? std::optional<QByteArray>(decrypted->toByteArray()) : std::nullopt;
}

CbcHmacDecryptor &BatchDecryptor::ownerKeys(const std::optional<QString> &organizationId)
{
    // An unknown organisation, or one without a usable key, falls through to the user keys.
    if (organizationId) {
        const auto orgKey = m_orgKeys.constFind(*organizationId);
        // setupOrgKeys never installs a shorter key; a short one counts as none.
        if (orgKey != m_orgKeys.cend() && orgKey->size() >= 64) {
            // Cached by id alone, so a key replaced in the map during the run is not picked up.
            // The map may grow while m_current is in use, since the decryptors themselves do not
            // move.
            std::unique_ptr<CbcHmacDecryptor> &slot = m_orgDecryptors[*organizationId];
            if (!slot)
                slot = std::make_unique<CbcHmacDecryptor>(orgKey->view().first(32), orgKey->view().sliced(32, 32));
            return *slot;
        }
    }
    if (!m_user)
        m_user = std::make_unique<CbcHmacDecryptor>(m_encKey.view(), m_macKey.view());
    return *m_user;
}

std::optional<QByteArray> batchDecryptToBytes(const QString &text, const SecureBytes &encKey, const SecureBytes &macKey)
{
    try {
        CbcHmacDecryptor decryptor(encKey.view(), macKey.view());
        DecryptScratch scratch;
        const auto plain = decryptValue(QStringView(text), decryptor, scratch);
        return plain ? std::optional<QByteArray>(plain->toByteArray()) : std::nullopt;
    } catch (const std::exception &) {
        // Undecryptable, like a value that fails its MAC: the caller counts it as such.
        return std::nullopt;
    }
}
