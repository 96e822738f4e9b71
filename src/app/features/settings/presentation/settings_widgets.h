#pragma once

#include "core/widgets/pressable_row.h"

#include <QFrame>
#include <QWidget>

class AppLocalizations;
class BusyIndicator;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The header that opens every section of the settings page: an icon and a semi-bold title,
// both in the primary colour.
class SettingsSectionHeader : public QWidget
{
    Q_OBJECT
public:
    SettingsSectionHeader(const QString &icon, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;

private:
    void paintIcon();

    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_title;
};

// The card under a section header; rows added to it are separated by thin dividers.
class SettingsCard : public QFrame
{
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);
    void addRow(QWidget *row);

private:
    QVBoxLayout *m_layout;
    int m_rows = 0;
};

// A row that leads somewhere or starts something: an icon in the primary colour, a title, an
// optional subtitle and a chevron, or a small progress circle while busy (it then does nothing).
class SettingsLinkRow : public PressableRow
{
    Q_OBJECT
public:
    SettingsLinkRow(const QString &icon, const QString &objectName, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle = QString());
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString title() const;
    QString subtitle() const;

    void press() override;
    QString accessibleText() const override;

Q_SIGNALS:
    void activated();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintIcons();

    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_chevron;
    BusyIndicator *m_busyIndicator;
    bool m_busy = false;
};

// A row with a switch at its end: an icon, a title and a subtitle. The switch carries the
// row's title as its accessible name.
class SettingsSwitchRow : public QWidget
{
    Q_OBJECT
public:
    SettingsSwitchRow(const QString &icon, const QString &objectName, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    // Shows the value without reporting it as a change.
    void setChecked(bool checked);
    bool isChecked() const;
    QCheckBox *toggle() const { return m_switch; }

Q_SIGNALS:
    void toggled(bool checked);

private:
    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QCheckBox *m_switch;
};

// A row that starts something with a button at its end: an icon, a title and the button with an
// icon of its own, all in the colour of a text role (the error colour, for what cannot be
// undone). The button carries the row's title as its accessible name. Its parts are named
// `<name>Row`, `<name>Title` and `<name>Button`.
class SettingsButtonRow : public QWidget
{
    Q_OBJECT
public:
    SettingsButtonRow(const QString &icon, const QString &buttonIcon, const QString &name, const char *role,
                      QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &buttonText);
    QPushButton *button() const { return m_button; }

private:
    void paintIcons();

    QString m_iconName;
    QString m_buttonIconName;
    QByteArray m_role;
    QLabel *m_icon;
    QLabel *m_title;
    QPushButton *m_button;
};

// A text of the catalogue, read in the language in force.
using CatalogueText = QString (AppLocalizations::*)() const;

// A section of the page: its header and a card of rows. The rows made here take their texts
// from the catalogue and follow a change of language; a section adds only what it does.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    SettingsSection(const QString &icon, const QString &objectName, QWidget *parent = nullptr);
    // With the header's title from the catalogue.
    SettingsSection(const QString &icon, const QString &objectName, CatalogueText title, QWidget *parent = nullptr);
    // The section at the foot of the page: a divider above it in place of a header, and its rows
    // on the page rather than on a card.
    struct FootOfPage
    {
    };
    SettingsSection(FootOfPage, const QString &objectName, QWidget *parent = nullptr);

    // At the foot of the page, neither a header nor a card.
    SettingsSectionHeader *header() const { return m_header; }
    // The last card.
    SettingsCard *card() const { return m_card; }

    // A link row at the end of the card. Without a subtitle from the catalogue the row keeps the
    // one it is given (the progress of the work it started).
    SettingsLinkRow *addLinkRow(const QString &icon, const QString &objectName, CatalogueText title,
                                CatalogueText subtitle = nullptr);
    SettingsSwitchRow *addSwitchRow(const QString &icon, const QString &objectName, CatalogueText title,
                                    CatalogueText subtitle);
    SettingsButtonRow *addButtonRow(const QString &icon, const QString &name, CatalogueText title,
                                    const QString &buttonIcon, CatalogueText buttonText, const char *role);
    // Another card under the last one, for rows that stand apart.
    SettingsCard *addCard();

private:
    void addRow(QWidget *row);

    SettingsSectionHeader *m_header = nullptr;
    SettingsCard *m_card = nullptr;
};

class QButtonGroup;
class QRadioButton;

// A group of exclusive choices, one radio row each with an icon in the primary colour.
// Choosing a row reports its index; showing the current choice reports nothing.
class SettingsChoiceList : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsChoiceList(QWidget *parent = nullptr);

    void addChoice(const QString &icon, const QString &objectName);
    void setChoiceText(int index, const QString &text);
    void setCurrent(int index);
    int current() const;
    QRadioButton *choice(int index) const;

Q_SIGNALS:
    void chosen(int index);

private:
    void paintIcons();

    QVBoxLayout *m_layout;
    QButtonGroup *m_group;
    QStringList m_icons;
};
