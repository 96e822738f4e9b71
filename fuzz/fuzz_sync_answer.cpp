// The server's sync answer: the whole vault as JSON, from a server the user points us at.
// Seeds: tests/data/sync/sync_*.json (run with -max_len=240000 so that they stay whole).
#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/sync_response.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    try {
        QList<QJsonObject> ciphers;
        const SyncResponse answer = SyncResponse::fromJson(document.object(), ciphers);
        // What an update later reads of each item: its record with the values kept beside it.
        for (qsizetype i = 0; i < ciphers.size() && i < answer.ciphers.size(); ++i)
            (void)CipherWriteExtras::storedItem(answer.ciphers.at(i), CipherWriteExtras::of(ciphers.at(i)));
    } catch (const std::exception &) {
        // A refused answer is the expected outcome for most inputs.
    }
    return 0;
}
