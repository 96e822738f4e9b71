// Full decryption of a generated 10,000-item vault with the workers' item decryption, against the floor
// of the same AES-256-CBC + HMAC-SHA256 work done with bare OpenSSL EVP calls on the same bytes.
//
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-release --target bench_batch_decrypt && build-release/bench/bench_batch_decrypt

#include "core/crypto/batch_decrypt.h"
#include "core/crypto/cipher_string.h"
#include "core/crypto/crypto_primitives.h"
#include "features/server_vault/data/cipher_item_decryption.h"

#include <QJsonArray>
#include <QThreadPool>
#include <QtConcurrent>

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// Times the decryption of one generated vault in chunks of items, on one thread and on a pool,
// beside two lower bounds: bare EVP calls on raw bytes and a walk over the JSON texts. The vault
// is built once, on first use; encrypt() hands out each value as a cipher string for the items and
// keeps its raw bytes for the EVP loop. The benchmarks fetch what they need ahead of their timed
// loops, so building and parsing are not measured. After that the shared data is only read, which
// lets pool threads work on it together.
constexpr int kItemCount = 10000;
// 10,000 items make 200 chunks, and each chunk sets up its own decryptor, so a smaller value adds
// key setups to every pass.
constexpr int kChunkSize = 50;

// One encrypted value as plain bytes, before base64: a 16-byte IV, the ciphertext and a 32-byte
// MAC, sizes the floor benchmark counts on.
struct RawValue
{
    QByteArray iv;
    QByteArray ciphertext;
    QByteArray mac;
};

struct Vault
{
    SecureBytes encKey = randomKey(32);
    SecureBytes macKey = randomKey(32);
    QList<QJsonObject> items;
    std::vector<RawValue> rawValues;

    QString encrypt(const QString &plain)
    {
        const QByteArray iv = randomBytes(16);
        const QByteArray ciphertext = aes256CbcEncrypt(encKey.view(), iv, plain.toUtf8());
        // The MAC covers the IV followed by the ciphertext; the floor benchmark feeds the two in
        // the same order, and the reverse would give a mismatch.
        const QByteArray mac = hmacSha256(macKey.view(), iv + ciphertext);
        rawValues.push_back({iv, ciphertext, mac});
        return CipherString::writeAesCbcHmac(iv, ciphertext, mac);
    }

    QJsonObject part(const QStringList &keys, const QString &seed)
    {
        QJsonObject object;
        for (const QString &key : keys)
            object.insert(key, encrypt(key + QLatin1Char(' ') + seed));
        return object;
    }
};

// Every type in turn, with the field counts of a typical vault: logins with two URIs and a
// custom field, some notes and TOTP secrets, full cards and identities, SSH keys.
const Vault &vault()
{
    static Vault *v = [] {
        auto *vault = new Vault;
        for (int i = 0; i < kItemCount; ++i) {
            const QString n = QString::number(i);
            QJsonObject item{{"id", "item-" + n},
                             {"revisionDate", "2024-01-01T00:00:00Z"},
                             {"type", i % 5 + 1},
                             {"name", vault->encrypt("Item name " + n)}};
            if (i % 3 == 0)
                item.insert("notes", vault->encrypt("Some notes for the item, a sentence or two long. " + n));
            // The type written above is i % 5 + 1, so case 0 builds type 1 and case 4 type 5. Item
            // 0 gets nine encrypted values: name, notes, user name, password, TOTP, two URIs, and
            // the name and value of its custom field.
            switch (i % 5) {
            case 0: {
                QJsonObject login = vault->part({"username", "password"}, n);
                if (i % 2 == 0)
                    login.insert("totp", vault->encrypt("otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV"));
                login.insert("uris", QJsonArray{QJsonObject{{"uri", vault->encrypt("https://login.example.com/" + n)},
                                                            {"match", QJsonValue()}},
                                                QJsonObject{{"uri", vault->encrypt("https://example.com")},
                                                            {"match", QJsonValue()}}});
                item.insert("login", login);
                item.insert("fields",
                            QJsonArray{QJsonObject{
                                {"name", vault->encrypt("PIN")}, {"value", vault->encrypt("1234")}, {"type", 1}}});
                break;
            }
            case 1: item.insert("notes", vault->encrypt(QString(400, u'n') + n)); break;
            case 2:
                item.insert("card",
                            vault->part({"cardholderName", "brand", "number", "expMonth", "expYear", "code"}, n));
                break;
            case 3:
                item.insert("identity",
                            vault->part({"title", "firstName", "middleName", "lastName", "address1", "address2",
                                         "address3", "city", "state", "postalCode", "country", "company", "email",
                                         "phone", "ssn", "username", "passportNumber", "licenseNumber"},
                                        n));
                break;
            case 4:
                item.insert("sshKey", QJsonObject{{"privateKey", vault->encrypt(QString(400, u'k'))},
                                                  {"publicKey", vault->encrypt("ssh-ed25519 " + QString(68, u'p'))},
                                                  {"keyFingerprint", vault->encrypt("SHA256:" + QString(43, u'f'))}});
                break;
            }
            vault->items.append(item);
        }
        return vault;
    }();
    return *v;
}

void reportItems(benchmark::State &state)
{
    // kIsRate divides by the measured time, which is wall time here because the benchmarks use
    // real time: 5 passes in 2 seconds give 25,000 items/s.
    state.counters["items/s"] = benchmark::Counter(double(state.iterations()) * kItemCount,
                                                   benchmark::Counter::kIsRate);
}

// The records as the sync reader gives them.
const QList<CipherItemRaw> &records()
{
    static const QList<CipherItemRaw> read = [] {
        QList<CipherItemRaw> list;
        for (const QJsonObject &item : vault().items)
            list.append(CipherItemRaw::fromJson(item));
        return list;
    }();
    return read;
}

// One chunk's worker run: a run's keys, then each item.
qsizetype decryptChunk(const QList<CipherItemRaw> &chunk, const Vault &v, const OrgKeyMap &orgKeys)
{
    // Made per call, so chunks running at the same time on different threads share no decryptor,
    // and the key setup is part of each chunk's cost.
    BatchDecryptor decryptor(v.encKey, v.macKey, orgKeys);
    qsizetype made = 0;
    for (const CipherItemRaw &raw : chunk) {
        const VaultItem item = decryptItem(raw, decryptor);
        benchmark::DoNotOptimize(item);
        ++made;
    }
    return made;
}

void BM_BatchDecryptCiphers(benchmark::State &state)
{
    const Vault &v = vault();
    const QList<CipherItemRaw> &raws = records();
    // Stays empty: no generated item names an organization, so the vault's own two keys open every
    // value.
    const OrgKeyMap orgKeys;
    for (auto _ : state) {
        // mid() builds each chunk's list inside the timed loop; the threaded benchmark cuts its
        // chunks beforehand.
        for (qsizetype offset = 0; offset < raws.size(); offset += kChunkSize)
            benchmark::DoNotOptimize(decryptChunk(raws.mid(offset, kChunkSize), v, orgKeys));
    }
    reportItems(state);
}
BENCHMARK(BM_BatchDecryptCiphers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The crypto floor: HMAC keyed once and restarted per value, AES key scheduled once and the
// IV set per value, PKCS#7 checked by EVP. No parsing, no base64, no text, no maps.
void BM_RawCryptoFloor(benchmark::State &state)
{
    const Vault &v = vault();
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX *macCtx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    EVP_MAC_init(macCtx, v.macKey.data(), v.macKey.size(), params);
    EVP_CIPHER *aes = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    EVP_CIPHER_CTX *cipherCtx = EVP_CIPHER_CTX_new();
    // Sets the cipher and key without an IV; the init in the loop passes only the IV and keeps
    // this key schedule.
    EVP_DecryptInit_ex2(cipherCtx, aes, v.encKey.data(), nullptr, nullptr);
    unsigned char computed[32];
    // Must hold the longest plaintext, as EVP_DecryptUpdate is not told the buffer's size. The
    // longest here is 404 bytes, which makes 416 bytes of ciphertext.
    std::vector<unsigned char> plain(4096);

    for (auto _ : state) {
        for (const RawValue &value : v.rawValues) {
            size_t macLen = 0;
            // A null key restarts the MAC with the key from the first init; without this call the
            // context would still be finished from the value before.
            EVP_MAC_init(macCtx, nullptr, 0, nullptr);
            EVP_MAC_update(macCtx, reinterpret_cast<const unsigned char *>(value.iv.constData()), 16);
            EVP_MAC_update(macCtx, reinterpret_cast<const unsigned char *>(value.ciphertext.constData()),
                           size_t(value.ciphertext.size()));
            EVP_MAC_final(macCtx, computed, &macLen, sizeof computed);
            if (CRYPTO_memcmp(computed, value.mac.constData(), 32) != 0)
                state.SkipWithError("MAC mismatch");
            int len = 0, fin = 0;
            EVP_DecryptInit_ex2(cipherCtx, nullptr, nullptr,
                                reinterpret_cast<const unsigned char *>(value.iv.constData()), nullptr);
            EVP_DecryptUpdate(cipherCtx, plain.data(), &len,
                              reinterpret_cast<const unsigned char *>(value.ciphertext.constData()),
                              int(value.ciphertext.size()));
            // Update holds back the last block because it may be padding; this writes what remains
            // of it behind the first len bytes. A 32-byte ciphertext gives 16 bytes from Update
            // and 0 to 15 here.
            EVP_DecryptFinal_ex(cipherCtx, plain.data() + len, &fin);
            benchmark::DoNotOptimize(plain.data());
        }
    }
    reportItems(state);
    state.counters["values"] = double(v.rawValues.size());
    EVP_CIPHER_CTX_free(cipherCtx);
    EVP_CIPHER_free(aes);
    EVP_MAC_CTX_free(macCtx);
    EVP_MAC_free(mac);
}
BENCHMARK(BM_RawCryptoFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only taking every text out of the items' JSON objects, the least any reader of them pays before
// it decrypts anything: walked in stored order, without looking a key up.
qsizetype readEveryText(const QJsonObject &object)
{
    // Counts the characters of values, not of keys, and goes down through objects and arrays of
    // objects, as from login to uris to uri. Numbers and nulls add nothing, and a string directly
    // in an array would be passed over; the generated items have none.
    qsizetype characters = 0;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString()) {
            characters += value.toString().size();
        } else if (value.isObject()) {
            characters += readEveryText(value.toObject());
        } else if (value.isArray()) {
            for (const QJsonValue &element : value.toArray()) {
                if (element.isObject())
                    characters += readEveryText(element.toObject());
            }
        }
    }
    return characters;
}

void BM_JsonTextsFloor(benchmark::State &state)
{
    const Vault &v = vault();
    for (auto _ : state) {
        qsizetype characters = 0;
        for (const QJsonObject &item : v.items)
            characters += readEveryText(item);
        benchmark::DoNotOptimize(characters);
    }
    reportItems(state);
}
BENCHMARK(BM_JsonTextsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The background decryption's shape: one run per chunk of 50, runs spread over N threads.
void BM_BatchDecryptCiphersThreads(benchmark::State &state)
{
    const Vault &v = vault();
    QThreadPool pool;
    // Caps the workers at the benchmark's argument, 1 to 8, in a pool of its own, apart from the
    // global one.
    pool.setMaxThreadCount(int(state.range(0)));
    QList<QList<CipherItemRaw>> chunks;
    for (qsizetype offset = 0; offset < records().size(); offset += kChunkSize)
        chunks.append(records().mid(offset, kChunkSize));
    const OrgKeyMap orgKeys;
    for (auto _ : state) {
        QFuture<qsizetype> done = QtConcurrent::mapped(
            &pool, chunks, [&](const QList<CipherItemRaw> &chunk) { return decryptChunk(chunk, v, orgKeys); });
        // Ends the pass only when the 200 chunks are done. The workers also hold references to
        // locals of this function, so it must not return before them.
        done.waitForFinished();
    }
    reportItems(state);
}
// Real time matters here: the decryption runs on pool threads, whose work the main thread's CPU
// time leaves out.
BENCHMARK(BM_BatchDecryptCiphersThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
