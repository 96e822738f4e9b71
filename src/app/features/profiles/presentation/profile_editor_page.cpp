/*
 * Builds the form for one profile and stores the result through ProfilesNotifier. The constructor
 * adds the sections from top to bottom; glyph, colour and folder choices are kept in members,
 * while the name and the two options live in their widgets until save() reads them. A changed
 * glyph or colour goes through renderChoices(), which restyles the existing buttons, whereas
 * renderFolders() replaces the whole folder list when the source or the language changes. save()
 * copies everything into a VaultProfile and runs a coroutine that dismisses the page on success
 * and makes it usable again on failure.
 */
#include "features/profiles/presentation/profile_editor_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/profiles/presentation/profile_look.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The heading has no text yet; each section sets it in its own localisation callback.
QLabel *sectionHeading(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// A switch row: glyph, title and subtitle, and the check box that holds the option.
QWidget *optionRow(const QString &glyph, QCheckBox *box, QLabel *subtitle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    auto *icon = new QLabel(row);
    icon->setPixmap(SvgIcon::pixmap(glyph, AppTheme::scheme().onSurfaceVariant, 22, row->devicePixelRatioF()));
    auto *texts = new QVBoxLayout;
    // The check box shows the title as its own text, so a click on the title toggles the option
    // too.
    texts->addWidget(box);
    subtitle->setWordWrap(true);
    ColorRoles::setRole(subtitle, ColorRoles::kMuted);
    texts->addWidget(subtitle);
    line->addWidget(icon, 0, Qt::AlignTop);
    // Adding the nested layout also makes the box and the subtitle children of the row, although
    // they were created on another parent.
    line->addLayout(texts, 1);
    return row;
}

} // namespace

// The working values are read from m_profile, since the parameter has already been moved from.
// This relies on m_profile being declared before them in the class, because members are
// initialised in declaration order. Without a profile the form starts with the default glyph, the
// first colour and no folders.
ProfileEditorPage::ProfileEditorPage(QWidget *host, ProviderContainer &container, std::optional<VaultProfile> profile,
                                     std::shared_ptr<ProfileFolderSource> folders)
    : AppBarPage(host, QStringLiteral("profileEditorPage")), m_container(container), m_profile(std::move(profile)),
      m_folders(std::move(folders)), m_iconCodePoint(m_profile ? m_profile->iconCodePoint : kDefaultProfileIcon),
      m_colorValue(m_profile ? m_profile->colorValue : kProfileColors[0]),
      m_selectedFolderIds(m_profile ? m_profile->folderIds : QStringList())
{
    // The ring and the save button share the bar, and setSaving() shows one or the other.
    m_savingRing = new BusyIndicator(18, bar());
    m_savingRing->hide();
    bar()->addWidget(m_savingRing);
    m_save = bar()->addAction(QString(), QStringLiteral("saveButton"));
    m_save->setToolButtonStyle(Qt::ToolButtonTextOnly);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The sections must exist before the connections and bindings below, because renderFolders()
    // adds to the layout made by addFolders().
    addNameField(layout);
    addIconChoices(layout);
    addColorChoices(layout);
    addOptions(layout);
    addFolders(layout);
    layout->addStretch();
    setBody(new CenteredScrollLayout(column));

    connect(m_save, &QToolButton::clicked, this, &ProfileEditorPage::save);
    connect(m_folders.get(), &ProfileFolderSource::changed, this, &ProfileEditorPage::renderFolders);
    // The folder list is rebuilt here as well, since its empty text is localised. The title
    // depends on whether a profile is being edited or created.
    bindLocalizations(this, [this](const AppLocalizations &l) {
        bar()->setTexts(m_profile ? l.profileEditPageTitle() : l.profileCreatePageTitle(), l.commonBack());
        m_save->setText(l.commonSave());
        PageAppBar::setActionText(m_save, l.commonSave());
        renderFolders();
    });
    // Chips and dots are created without icon, style or checked state, so the first look has to be
    // drawn once both lists are filled.
    renderChoices();
}

void ProfileEditorPage::addNameField(QVBoxLayout *layout)
{
    // The layout was installed on the column widget, so its parentWidget() is that column and
    // serves as parent for the new widgets. The other sections do the same.
    QWidget *column = layout->parentWidget();
    auto *nameLabel = new QLabel(column);
    auto *nameRow = new QHBoxLayout;
    auto *badge = new QLabel(column);
    badge->setPixmap(
        SvgIcon::pixmap(QStringLiteral("badge"), AppTheme::scheme().onSurfaceVariant, 22, devicePixelRatioF()));
    m_name = new QLineEdit(m_profile ? m_profile->name : QString(), column);
    m_name->setObjectName(QStringLiteral("nameField"));
    // With the field as its buddy, a mnemonic in the label's text moves the focus to the field.
    nameLabel->setBuddy(m_name);
    nameRow->addWidget(badge);
    nameRow->addWidget(m_name, 1);
    layout->addWidget(nameLabel);
    layout->addLayout(nameRow);
    // Enter only ends the editing; saving is the bar's action.
    connect(m_name, &QLineEdit::returnPressed, m_name, [this] { m_name->clearFocus(); });
    bindLocalizations(this, [this, nameLabel](const AppLocalizations &l) {
        nameLabel->setText(l.profileNameLabel());
        m_name->setPlaceholderText(l.profileNameHint());
        m_name->setAccessibleName(l.profileNameLabel());
    });
}

void ProfileEditorPage::addIconChoices(QVBoxLayout *layout)
{
    QWidget *column = layout->parentWidget();
    QLabel *heading = sectionHeading(column);
    layout->addWidget(heading);
    auto *icons = new QGridLayout;
    icons->setSpacing(8);
    int index = 0;
    for (const ProfileIcon &icon : kProfileIcons) {
        auto *chip = new QToolButton(column);
        chip->setObjectName(QStringLiteral("iconChip"));
        // renderChoices() reads this property back to learn which glyph the chip stands for.
        chip->setProperty("codePoint", icon.codePoint);
        chip->setCheckable(true);
        chip->setFixedSize(44, 44);
        chip->setIconSize(QSize(24, 24));
        // The code point is copied into the handler, because the loop variable is gone by the time
        // of a click.
        connect(chip, &QToolButton::clicked, this, [this, codePoint = icon.codePoint] { setIconCodePoint(codePoint); });
        // Six chips to a row: index 7 lands in row 1, column 1, counted from zero.
        icons->addWidget(chip, index / 6, index % 6);
        m_iconChips << chip;
        ++index;
    }
    layout->addLayout(icons);
    bindLocalizations(this, [this, heading](const AppLocalizations &l) {
        heading->setText(l.profileIconLabel());
        // The chips show a picture without text, so assistive tools get the section's label and a
        // number counted from 1.
        for (int i = 0; i < m_iconChips.size(); ++i)
            m_iconChips[i]->setAccessibleName(l.profileIconLabel() + QLatin1Char(' ') + QString::number(i + 1));
    });
}

void ProfileEditorPage::addColorChoices(QVBoxLayout *layout)
{
    QWidget *column = layout->parentWidget();
    QLabel *heading = sectionHeading(column);
    layout->addWidget(heading);
    // Rows of six, like the icons: one row of every colour is wider than the page's column.
    auto *colors = new QGridLayout;
    colors->setSpacing(10);
    // Keeps the fixed-size dots together at the left instead of spreading them over the column's
    // width.
    colors->setAlignment(Qt::AlignLeft);
    int index = 0;
    for (qint64 value : kProfileColors) {
        auto *dot = new QToolButton(column);
        dot->setObjectName(QStringLiteral("colorDot"));
        dot->setProperty("colorValue", value);
        dot->setCheckable(true);
        dot->setFixedSize(34, 34);
        dot->setIconSize(QSize(18, 18));
        connect(dot, &QToolButton::clicked, this, [this, value] { setColorValue(value); });
        // The ten colours fill one row and part of a second: index 9 lands in row 1, column 3.
        colors->addWidget(dot, index / 6, index % 6);
        ++index;
        m_colorDots << dot;
    }
    layout->addLayout(colors);
    bindLocalizations(this, [this, heading](const AppLocalizations &l) {
        heading->setText(l.profileColorLabel());
        for (int i = 0; i < m_colorDots.size(); ++i)
            m_colorDots[i]->setAccessibleName(l.profileColorLabel() + QLatin1Char(' ') + QString::number(i + 1));
    });
}

void ProfileEditorPage::addOptions(QVBoxLayout *layout)
{
    QWidget *column = layout->parentWidget();
    QLabel *heading = sectionHeading(column);
    layout->addWidget(heading);
    auto *options = new QFrame(column);
    ColorRoles::setRole(options, ColorRoles::kCard);
    auto *optionsColumn = new QVBoxLayout(options);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->setSpacing(0);
    m_includeNoFolder = new QCheckBox(options);
    m_includeNoFolder->setObjectName(QStringLiteral("includeNoFolder"));
    // A new profile starts without folderless items and with organisation items. These are the
    // values fromJson() uses for absent members; the struct's own initialiser for includeOrgs is
    // false, so it cannot stand in for them.
    m_includeNoFolder->setChecked(m_profile ? m_profile->includeNoFolder : false);
    m_includeOrgs = new QCheckBox(options);
    m_includeOrgs->setObjectName(QStringLiteral("includeOrgs"));
    m_includeOrgs->setChecked(m_profile ? m_profile->includeOrgs : true);
    auto *noFolderSubtitle = new QLabel(options);
    auto *orgsSubtitle = new QLabel(options);
    optionsColumn->addWidget(optionRow(QStringLiteral("folder-off"), m_includeNoFolder, noFolderSubtitle, options));
    auto *divider = new QFrame(options);
    divider->setFrameShape(QFrame::HLine);
    optionsColumn->addWidget(divider);
    optionsColumn->addWidget(optionRow(QStringLiteral("business"), m_includeOrgs, orgsSubtitle, options));
    layout->addWidget(options);
    // The label pointers are captured by value, since the callback can run after this method has
    // returned and its locals are gone.
    bindLocalizations(this, [=, this](const AppLocalizations &l) {
        heading->setText(l.profileOptionsLabel());
        m_includeNoFolder->setText(l.profileIncludeNoFolderTitle());
        noFolderSubtitle->setText(l.profileIncludeNoFolderSubtitle());
        m_includeOrgs->setText(l.profileIncludeOrgsTitle());
        orgsSubtitle->setText(l.profileIncludeOrgsSubtitle());
    });
}

void ProfileEditorPage::addFolders(QVBoxLayout *layout)
{
    QWidget *column = layout->parentWidget();
    QLabel *heading = sectionHeading(column);
    auto *description = new QLabel(column);
    description->setWordWrap(true);
    ColorRoles::setRole(description, ColorRoles::kMuted);
    layout->addWidget(heading);
    layout->addWidget(description);
    // An empty slot that keeps the list's place in the page; renderFolders() puts either the list
    // or the empty text into it.
    m_folderHolder = new QVBoxLayout;
    layout->addLayout(m_folderHolder);
    bindLocalizations(this, [heading, description](const AppLocalizations &l) {
        heading->setText(l.profileFoldersLabel());
        description->setText(l.profileFoldersDescription());
    });
}

ProfileEditorPage *ProfileEditorPage::open(QWidget *host, ProviderContainer &container,
                                           std::optional<VaultProfile> profile,
                                           std::shared_ptr<ProfileFolderSource> folders)
{
    auto *page = openOver<ProfileEditorPage>(host, container, std::move(profile), std::move(folders));
    // The name comes first in the form, so typing can start at once.
    page->m_name->setFocus();
    return page;
}

// Any code point is accepted. One that is not in kProfileIcons leaves every chip unchecked, yet it
// stays the working value, so an edited profile keeps its unknown glyph until another is picked.
void ProfileEditorPage::setIconCodePoint(qint64 codePoint)
{
    m_iconCodePoint = codePoint;
    renderChoices();
}

// A new colour affects the glyph chips as well, because they are drawn in the chosen colour; hence
// the full redraw.
void ProfileEditorPage::setColorValue(qint64 colorValue)
{
    m_colorValue = colorValue;
    renderChoices();
}

void ProfileEditorPage::renderChoices()
{
    const ColorScheme s = AppTheme::scheme();
    const QColor chosen = profileColor(m_colorValue);
    for (QToolButton *chip : m_iconChips) {
        const qint64 codePoint = chip->property("codePoint").toLongLong();
        const bool selected = codePoint == m_iconCodePoint;
        // A click has already flipped the checkable button. Setting the state from the working
        // value undoes that when the chosen chip is pressed again, so the choice cannot be clicked
        // away.
        chip->setChecked(selected);
        chip->setIcon(profileIcon(codePoint, chosen, 24));
        QColor fill = chosen;
        // A faint tint of the chosen colour, 40 of 255. The style sheet needs the HexArgb form to
        // keep the alpha: 0xFF2196F3 becomes #282196f3.
        fill.setAlpha(40);
        QColor outline = s.outlineVariant;
        outline.setAlpha(100);
        chip->setStyleSheet(
            selected ? QStringLiteral("QToolButton { background: %1; border: 2px solid %2; border-radius: 10px; }")
                           .arg(fill.name(QColor::HexArgb), chosen.name())
                     : QStringLiteral("QToolButton { background: transparent; border: 1px solid %1;"
                                      " border-radius: 10px; }")
                           .arg(outline.name(QColor::HexArgb)));
    }
    for (QToolButton *dot : m_colorDots) {
        const qint64 value = dot->property("colorValue").toLongLong();
        const bool selected = value == m_colorValue;
        const QColor colour = profileColor(value);
        dot->setChecked(selected);
        // The empty icon removes the check mark from a dot that was chosen before.
        dot->setIcon(selected ? SvgIcon::icon(QStringLiteral("check"), Qt::white, 18) : QIcon());
        // The radius of 17 is half the dot's fixed size of 34, which makes it round.
        dot->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border-radius: 17px; border: %2; }")
                .arg(colour.name(), selected ? QStringLiteral("3px solid white") : QStringLiteral("none")));
    }
}

// Removing the id first keeps the list free of duplicates, whatever the state before. An id
// selected again moves to the end: with a, b, c, selecting a gives b, c, a, and that order is what
// gets saved.
void ProfileEditorPage::setFolderSelected(const QString &id, bool selected)
{
    m_selectedFolderIds.removeAll(id);
    if (selected)
        m_selectedFolderIds.append(id);
}

// The ticks are restored from m_selectedFolderIds, so a rebuild loses no choice. Selected ids that
// the source does not list get no row but stay selected and are saved again.
void ProfileEditorPage::renderFolders()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    // The old list is hidden and detached at once, so it takes no room beside the new one. Its
    // deletion waits for the event loop, which allows a rebuild while one of its widgets is still
    // handling an event.
    if (m_folderList) {
        m_folderList->hide();
        m_folderList->setParent(nullptr);
        m_folderList->deleteLater();
    }
    // A vault that is not loaded is shown like one without folders; the selection is not touched
    // in either case.
    const QList<ProfileFolder> folders = m_folders->folders().value_or(QList<ProfileFolder>());
    if (folders.isEmpty()) {
        auto *empty = new QLabel(l->profileFoldersEmpty());
        empty->setObjectName(QStringLiteral("foldersEmpty"));
        empty->setWordWrap(true);
        ColorRoles::setRole(empty, ColorRoles::kMuted);
        m_folderList = empty;
    } else {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("folderList"));
        ColorRoles::setRole(card, ColorRoles::kCard);
        auto *rows = new QVBoxLayout(card);
        for (int i = 0; i < folders.size(); ++i) {
            if (i > 0) {
                auto *line = new QFrame(card);
                line->setFrameShape(QFrame::HLine);
                rows->addWidget(line);
            }
            auto *check = new QCheckBox(folders[i].name, card);
            check->setObjectName(QStringLiteral("folderCheck"));
            check->setProperty("folderId", folders[i].id);
            // Set before the signal is connected. Otherwise each restored tick would run
            // setFolderSelected() and move its id to the end of the selection.
            check->setChecked(m_selectedFolderIds.contains(folders[i].id));
            connect(check, &QCheckBox::toggled, this,
                    [this, id = folders[i].id](bool on) { setFolderSelected(id, on); });
            rows->addWidget(check);
        }
        m_folderList = card;
    }
    m_folderHolder->addWidget(m_folderList);
}

// Flag, button and ring change together here, so that save() and the bar agree on whether a save
// is running.
void ProfileEditorPage::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setVisible(!saving);
    m_savingRing->setVisible(saving);
}

// Returns before the profile is stored; the outcome arrives later in the coroutine below.
void ProfileEditorPage::save()
{
    // save() is public, so hiding the button is not enough to keep a second save from starting
    // during the first.
    if (m_saving)
        return;
    // Outer spaces are not stored, and a name made of spaces counts as empty. That check comes
    // before setSaving(), so the form remains usable after the message.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        SnackBar::show(this, AppLocalizations::of(this)->profileNameRequired(), true);
        return;
    }
    setSaving(true);
    // `profiles` is read only before the first wait (a task starts at once), while the caller's reference
    // holds.
    auto task = [](QPointer<ProfileEditorPage> self, ProfilesNotifier &profiles, std::optional<VaultProfile> profile,
                   VaultProfile values) -> QCoro::Task<> {
        // What the coroutine uses after a wait is passed as a by-value parameter and so lives in
        // its frame. Captures would belong to the lambda object, a local of save() that may be
        // gone before the store answers.
        try {
            if (profile) {
                // The form's values carry an empty id; an edit takes over the id of the profile it
                // opened with. Creation passes no id at all.
                values.id = profile->id;
                co_await profiles.updateProfile(values);
            } else {
                co_await profiles.createProfile(values.name, values.iconCodePoint, values.colorValue, values.folderIds,
                                                values.includeNoFolder, values.includeOrgs);
            }
        } catch (...) {
            // The editor stays open with its values; the store's error goes to the process-wide hook.
            if (self)
                self->setSaving(false);
            throw;
        }
        // The page may have been destroyed during the wait. The QPointer is then null, and the
        // finished save needs nothing more from it.
        if (self) {
            self->setSaving(false);
            self->dismiss();
        }
    };
    // A snapshot: changes made in the form while the save runs are not part of it. The values are
    // positional and must follow the member order of VaultProfile; glyph and colour are both
    // qint64, so a swap would still compile.
    const VaultProfile values{QString(),
                              name,
                              m_iconCodePoint,
                              m_colorValue,
                              m_selectedFolderIds,
                              m_includeNoFolder->isChecked(),
                              m_includeOrgs->isChecked()};
    launchReported(task(this, m_container.read(profilesNotifierProvider.notifier), m_profile, values),
                   QStringLiteral("profile save"));
}
