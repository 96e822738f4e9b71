#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

// The key-value preferences store: one INI file under the XDG config directory, readable by
// its owner only. Values are texts; every change is written through at once so that a
// failure reaches the caller.
class PreferencesStore
{
public:
    // $XDG_CONFIG_HOME/Olvarin/olvarin.ini (or ~/.config/...).
    static QString defaultFilePath();

    explicit PreferencesStore(const QString &filePath = defaultFilePath());

    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    void remove(const QString &key);
    QStringList keys() const;
    QString filePath() const { return m_settings.fileName(); }

private:
    void flush();

    mutable QSettings m_settings;
};
