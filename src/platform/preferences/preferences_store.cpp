/*
 * Keeps text values in an INI file through one QSettings object. Construction first makes sure the
 * file exists with owner-only permissions, then opens it. Both changing methods end in flush,
 * which turns a failed write into a PlatformError, while reads come straight from the QSettings
 * object.
 */
#include "platform/preferences/preferences_store.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the file (and its directory) readable by the owner only, before QSettings writes
// it: its atomic save keeps the permissions of the file it replaces.
void prepareFile(const QString &filePath)
{
    const QString dir = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(dir))
        throw PlatformError(QStringLiteral("preferences_unavailable"), dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    const QByteArray path = QFile::encodeName(filePath);
    // Without O_TRUNC an existing file keeps its settings, and O_NOFOLLOW refuses a symbolic link
    // as the last part of the path. The mode given here counts only for a new file, hence the
    // fchmod below.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw PlatformError(QStringLiteral("preferences_unavailable"), filePath);
    ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace

QString PreferencesStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Olvarin/olvarin.ini");
}

// The comma expression runs prepareFile before QSettings receives the path.
PreferencesStore::PreferencesStore(const QString &filePath)
    : m_settings((prepareFile(filePath), filePath), QSettings::IniFormat)
{
    if (m_settings.status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("preferences_unreadable"), filePath);
}

std::optional<QString> PreferencesStore::value(const QString &key) const
{
    // Tells a missing key from one stored with empty text.
    if (!m_settings.contains(key))
        return std::nullopt;
    return m_settings.value(key).toString();
}

void PreferencesStore::setValue(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
    flush();
}

void PreferencesStore::remove(const QString &key)
{
    m_settings.remove(key);
    flush();
}

QStringList PreferencesStore::keys() const
{
    return m_settings.allKeys();
}

void PreferencesStore::flush()
{
    // A throw below does not undo the change already made in m_settings.
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("preferences_write_failed"), m_settings.fileName());
}
