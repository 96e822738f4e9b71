// The cloud services' answers and the stored cloud sign-in: any bytes give a value or a
// CodedException, never a crash.

#include "core/errors.h"
#include "features/cloud_backup/data/cloud_answers.h"
#include "features/cloud_backup/domain/oauth_tokens.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now(QDate(2025, 3, 1), QTime(9, 5));
    try {
        CloudAnswer::oauthGrant(body);
    } catch (const CodedException &) {
    }
    try {
        CloudAnswer::dropboxBackups(body, now);
    } catch (const CodedException &) {
    }
    try {
        CloudAnswer::driveBackups(body, "files", "modifiedTime", QStringLiteral("Google Drive"));
    } catch (const CodedException &) {
    }
    if (const std::optional<OAuthTokens> tokens = OAuthTokens::fromJson(QString::fromUtf8(body)))
        tokens->isExpired(now);
    return 0;
}
