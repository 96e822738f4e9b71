#pragma once

#include "core/theme/color_scheme.h"
#include "features/vault/domain/vault_item.h"

#include <QWidget>

#include <optional>

class AppLocalizations;
class ProviderContainer;
class QGridLayout;
class QLabel;
class QToolButton;

// The top of the item detail: avatar, name, type chip, organisation badge, folder line and
// the item's actions. The buttons only report clicks; the panel decides what they do.
class DetailHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneRowWidth = 480;

    struct Context
    {
        std::optional<QString> folderName; // of the item's folder, when the vault knows it
        std::optional<QString> orgLabel;   // set for an organisation item
        bool offersFill = true;            // open URL and quick fill
        bool offersTrash = true;           // else a delete button in place of the trash

        bool operator==(const Context &) const = default;
    };

    DetailHeader(ProviderContainer &container, const VaultItem &item, const Context &context, const AppLocalizations &l,
                 const ColorScheme &scheme, QWidget *parent = nullptr);

    static QColor typeColor(CipherType type, const ColorScheme &scheme);
    static QString typeIcon(CipherType type);

    bool isOneRow() const { return m_oneRow; }

Q_SIGNALS:
    void openUrlClicked();
    void quickFillClicked();
    void favoriteClicked();
    void moveToTrashClicked();
    void editClicked();
    void restoreClicked();
    void deleteForeverClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *avatarLabel(ProviderContainer &container, const VaultItem &item, const ColorScheme &scheme);
    // The name, the kind and organisation chips, and the folder.
    QWidget *titleColumn(const VaultItem &item, const Context &context, const AppLocalizations &l,
                         const ColorScheme &scheme);
    // The item's actions, as the context offers them, into m_buttons.
    void addButtons(const VaultItem &item, const Context &context, const AppLocalizations &l,
                    const ColorScheme &scheme);
    QToolButton *favoriteToggle(const VaultItem &item, const AppLocalizations &l, const ColorScheme &scheme);
    void placeButtons(bool oneRow);

    QGridLayout *m_grid;
    QWidget *m_buttons;
    bool m_oneRow = true;
};
