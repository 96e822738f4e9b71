#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A local filter over the server vault: which folders belong to it, and whether items without a
// folder and organisation items do.
struct VaultProfile
{
    QString id;
    QString name;
    qint64 iconCodePoint = 0;
    qint64 colorValue = 0;
    QStringList folderIds; // ordered, no duplicates
    bool includeNoFolder = false;
    bool includeOrgs = false;

    bool operator==(const VaultProfile &) const = default;

    // One element of the stored array; members in their stored order.
    QString toJson() const;
    // Throws FormatError for a member of the wrong kind; missing options take their defaults.
    static VaultProfile fromJson(const QJsonObject &json);
};

// The active profile, or none. A new object means a new choice or an edited profile.
using ActiveVaultProfile = std::shared_ptr<const VaultProfile>;

// A glyph a profile can carry: the code point it is stored as, and the bundled icon drawn for it.
struct ProfileIcon
{
    qint64 codePoint;
    const char *glyph;
};

// The twelve glyphs in display order; the first is the one of a new profile.
inline constexpr ProfileIcon kProfileIcons[] = {
    {0xE6F4, "briefcase"}, {0xF107, "house"},        {0xE497, "person"}, {0xF33C, "school"},
    {0xF3CA, "gamepad"},   {0xF37D, "shopping-bag"}, {0xF046, "family"}, {0xF1BE, "medical"},
    {0xF336, "savings"},   {0xF085, "flight"},       {0xF285, "pets"},   {0xF4A9, "volunteer"},
};
inline constexpr qint64 kDefaultProfileIcon = 0xE6F4;
inline constexpr qint64 kFallbackProfileIcon = 0xE497;

// The ten colours in display order (ARGB); the first is the one of a new profile.
inline constexpr qint64 kProfileColors[] = {0xFF2196F3, 0xFF4CAF50, 0xFFF44336, 0xFFFF9800, 0xFF9C27B0,
                                            0xFF009688, 0xFFE91E63, 0xFF795548, 0xFF607D8B, 0xFFFFC107};

// The glyph drawn for a stored code point: its entry of the table, else the person outline. The
// stored value itself is never changed by drawing it.
ProfileIcon resolveProfileIcon(qint64 codePoint);
