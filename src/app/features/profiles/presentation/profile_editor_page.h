#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/profiles/domain/vault_profile.h"
#include "features/profiles/presentation/profile_folder_source.h"
#include "foundation/state/state.h"

#include <QPointer>

#include <memory>

class BusyIndicator;
class QCheckBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// Creates a profile, or edits `profile`: name, glyph, colour, the two options and the folders.
// Its working values are taken once when it opens; it closes itself after a successful save.
class ProfileEditorPage : public AppBarPage
{
    Q_OBJECT
public:
    ProfileEditorPage(QWidget *host, ProviderContainer &container, std::optional<VaultProfile> profile,
                      std::shared_ptr<ProfileFolderSource> folders);

    static ProfileEditorPage *open(QWidget *host, ProviderContainer &container, std::optional<VaultProfile> profile,
                                   std::shared_ptr<ProfileFolderSource> folders);

    qint64 iconCodePoint() const { return m_iconCodePoint; }
    qint64 colorValue() const { return m_colorValue; }
    QStringList selectedFolderIds() const { return m_selectedFolderIds; }
    void setIconCodePoint(qint64 codePoint);
    void setColorValue(qint64 colorValue);
    void setFolderSelected(const QString &id, bool selected);

    void save();
    bool isSaving() const { return m_saving; }

private:
    // The page's sections, top to bottom, each with its texts.
    void addNameField(QVBoxLayout *layout);
    void addIconChoices(QVBoxLayout *layout);
    void addColorChoices(QVBoxLayout *layout);
    void addOptions(QVBoxLayout *layout);
    void addFolders(QVBoxLayout *layout);
    void renderChoices();
    void renderFolders();
    void setSaving(bool saving);

    ProviderContainer &m_container;
    std::optional<VaultProfile> m_profile;
    std::shared_ptr<ProfileFolderSource> m_folders;
    qint64 m_iconCodePoint;
    qint64 m_colorValue;
    QStringList m_selectedFolderIds;
    bool m_saving = false;
    QToolButton *m_save;
    BusyIndicator *m_savingRing;
    QLineEdit *m_name;
    QList<QToolButton *> m_iconChips;
    QList<QToolButton *> m_colorDots;
    QCheckBox *m_includeNoFolder;
    QCheckBox *m_includeOrgs;
    QVBoxLayout *m_folderHolder;
    QPointer<QWidget> m_folderList;
};
