// The server's sync answer: the whole vault as JSON, from a server the user points us at.
// Seeds: tests/data/sync/sync_*.json (run with -max_len=240000 so that they stay whole).
#include "features/vault/data/sync_response.h"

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
        SyncResponse::fromJson(document.object(), ciphers);
    } catch (const std::exception &) {
        // A refused answer is the expected outcome for most inputs.
    }
    return 0;
}
