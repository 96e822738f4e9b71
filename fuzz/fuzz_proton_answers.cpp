// Feeds arbitrary bytes to the readers of the Proton Pass API's answers: the bytes as one JSON
// answer read by every reader (sign-in, keys, shares, items with a fixed vault key), and as an
// item's protobuf content.
#include "core/errors.h"
#include "core/network/http_response.h"
#include "features/import/data/proton_item_content.h"
#include "features/import/data/proton_pass_answers.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        decodeProtonItem(input);
    } catch (const FormatError &) {
    }
    const QJsonObject answer = QJsonDocument::fromJson(input).object();
    const auto each = [](auto read) {
        try {
            read();
        } catch (const JsonTypeError &) {
        } catch (const FormatError &) {
        }
    };
    each([&] { protonSrpChallenge(answer); });
    each([&] { protonAuthAnswer(answer); });
    each([&] { protonUserKey(answer, answer); });
    each([&] { protonShareIds(answer); });
    each([&] { protonShareKeyEntries(answer); });
    each([&] {
        QMap<int, SecureBytes> keys;
        keys.insert(0, SecureBytes::fromByteArray(QByteArray(32, 'k')));
        const ProtonItemsResult result = protonVaultItems(answer.value(QStringLiteral("Items")).toArray(), keys,
                                                          QDateTime::fromSecsSinceEpoch(0));
        if (result.unreadable < 0)
            __builtin_trap();
    });
    return 0;
}
