/*
 * Throws each failure of the KeePass reader as a `PlatformError` with a fixed code and a
 * descriptive text. Since none of these functions returns, callers can use them as the end of a
 * failed check.
 */
#include "features/import/data/keepass/kdbx_failure.h"

namespace KdbxFailure {

void notADatabase()
{
    throw PlatformError(QStringLiteral("keepass_not_a_database"), QStringLiteral("the file is not a KeePass database"));
}

void unsupported(const QString &what)
{
    throw PlatformError(QStringLiteral("keepass_unsupported"), what);
}

void wrongPassword()
{
    // One code covers both causes, as the message says.
    throw PlatformError(QStringLiteral("keepass_wrong_password"),
                        QStringLiteral("the password does not open this database, or the file is damaged"));
}

void corrupt(const QString &what)
{
    throw PlatformError(QStringLiteral("keepass_corrupt"), what);
}

void kdfOutOfRange()
{
    throw PlatformError(
        QStringLiteral("keepass_kdf_out_of_range"),
        QStringLiteral("the key derivation settings of the file ask for more work or memory than allowed"));
}

} // namespace KdbxFailure
