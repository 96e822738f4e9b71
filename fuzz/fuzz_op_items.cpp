// Feeds arbitrary bytes, as the 1Password tool's item list would print them, to the mapping of
// its JSON into vault items: anything but a clean list must fail with FormatError.
#include "core/errors.h"
#include "features/import/data/one_password_items.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QList<VaultItem> items = onePasswordItemsFromJson(json, QDateTime());
        for (const VaultItem &item : items) {
            if (!item.login || item.login->uris.size() > 1)
                __builtin_trap();
        }
    } catch (const FormatError &) {
    }
    return 0;
}
