/*
 * Lists the stored profiles and leads to the editor for creating or changing one, and to a
 * confirmed delete. render() is the centre: it runs when the notifier's state, the folder source
 * or the language changes, and replaces the whole body with either rows or an empty view. The rows
 * hold copies of their profiles, and changes are not written into them; they reach the page
 * through the notifier and a new render(). The floating button stays outside the body, so it
 * outlives each rebuild and is positioned by hand.
 */
#include "features/profiles/presentation/profile_management_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/round_badge.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/centered_text.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/pressable_row.h"
#include "core/widgets/svg_icon.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/profiles/presentation/profile_editor_page.h"
#include "features/profiles/presentation/profile_look.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A card that edits its profile when pressed anywhere but on its buttons.
class ProfileRow : public PressableRow
{
public:
    // The callback must not be empty, as press() calls it without a check.
    ProfileRow(QString name, std::function<void()> onEdit) : m_name(std::move(name)), m_onEdit(std::move(onEdit)) {}
    void press() override { m_onEdit(); }
    QString accessibleText() const override { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override { paintAsCard(); }

private:
    QString m_name;
    std::function<void()> m_onEdit;
};

QLabel *smallChip(const QString &text, bool missing, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("folderChip"));
    // Folder names are free text; as plain text a name like <b>Work</b> is shown literally instead
    // of being formatted.
    chip->setTextFormat(Qt::PlainText);
    ColorRoles::setRole(chip, missing ? ColorRoles::kErrorChip : ColorRoles::kChip);
    AppTheme::setCaptionFont(chip);
    return chip;
}

} // namespace

ProfileManagementPage::ProfileManagementPage(QWidget *host, ProviderContainer &container,
                                             std::shared_ptr<ProfileFolderSource> folders)
    : AppBarPage(host, QStringLiteral("profileManagementPage")), m_container(container), m_folders(std::move(folders))
{
    auto *holder = new QWidget;
    m_holder = new QVBoxLayout(holder);
    m_holder->setContentsMargins(0, 0, 0, 0);
    setBody(holder);

    // A child of the page rather than of the holder, so it can float over the body. It must exist
    // before the callbacks below are set up, because render() shows, hides and places it.
    m_new = new QPushButton(this);
    m_new->setObjectName(QStringLiteral("newProfileButton"));
    connect(m_new, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

    m_watched.push_back(m_container.listen(profilesNotifierProvider, [this](const auto &) { render(); }));
    // The row chips depend on the folder names, so a change in the vault's folders redraws the
    // list even if no profile changed.
    connect(m_folders.get(), &ProfileFolderSource::changed, this, &ProfileManagementPage::render);
    bindLocalizations(this, [this](const AppLocalizations &l) {
        bar()->setTexts(l.profileManagePageTitle(), l.commonBack());
        m_new->setText(l.profileNew());
        m_new->setAccessibleName(l.profileNew());
        m_new->setIcon(SvgIcon::icon(QStringLiteral("plus"), AppTheme::scheme().onPrimary, 18));
        render();
    });
}

ProfileManagementPage *ProfileManagementPage::open(QWidget *host, ProviderContainer &container,
                                                   std::shared_ptr<ProfileFolderSource> folders)
{
    return openOver<ProfileManagementPage>(host, container, std::move(folders));
}

// Rebuilds everything rather than updating rows. If no localisations are available, the current
// body is left as it is.
void ProfileManagementPage::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const AsyncValue<ProfilesState> state = m_container.read(profilesNotifierProvider);
    // A state without a value is treated as an empty list, so the empty view is shown for it too.
    const QList<VaultProfile> profiles = state.hasValue() ? state.value().profiles : QList<VaultProfile>();
    if (m_body)
        retire(m_body);
    if (profiles.isEmpty()) {
        m_body = emptyView(*l);
        // The empty view brings its own create button, and two of them would be one too many.
        m_new->hide();
    } else {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *description = new QLabel(l->profileManageDescription());
        description->setObjectName(QStringLiteral("profilesDescription"));
        description->setWordWrap(true);
        ColorRoles::setRole(description, ColorRoles::kMuted);
        layout->addWidget(description);
        for (const VaultProfile &profile : profiles)
            layout->addWidget(profileRow(profile, *l));
        layout->addSpacing(80); // the floating button must not cover the last row
        layout->addStretch();
        m_body = new CenteredScrollLayout(column);
        m_new->show();
    }
    m_holder->addWidget(m_body);
    // The new body would otherwise lie above the button, and the button's text may have changed
    // its size.
    placeNewButton();
}

QWidget *ProfileManagementPage::emptyView(const AppLocalizations &l)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("profilesEmpty"));
    auto *column = new QVBoxLayout(view);
    // This stretch and the one at the end share the spare height and so centre the content
    // vertically.
    column->addStretch();
    auto *icon = new QLabel(view);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        SvgIcon::pixmap(QStringLiteral("people"), AppTheme::scheme().onSurfaceVariant, 64, devicePixelRatioF()));
    auto *title = new QLabel(l.profileEmptyTitle(), view);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppTheme::titleFont(18));
    auto *subtitle = new QLabel(l.profileEmptySubtitle(), view);
    subtitle->setObjectName(QStringLiteral("emptySubtitle"));
    ColorRoles::setRole(subtitle, ColorRoles::kMuted);
    auto *create = new QPushButton(SvgIcon::icon(QStringLiteral("plus"), AppTheme::scheme().onPrimary, 18),
                                   l.profileNew(), view);
    create->setObjectName(QStringLiteral("emptyNewProfileButton"));
    connect(create, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    column->addWidget(icon);
    column->addWidget(title);
    addCenteredText(column, subtitle, 420);
    column->addSpacing(12);
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

QWidget *ProfileManagementPage::profileRow(const VaultProfile &profile, const AppLocalizations &l)
{
    const ColorScheme s = AppTheme::scheme();
    // The handler keeps its own copy of the profile; the reference is valid during render() alone,
    // while a press comes later.
    auto *row = new ProfileRow(profile.name, [this, profile] { openEditor(profile); });
    row->setObjectName(QStringLiteral("profileRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 6, 10);
    // The profile's glyph on a disc of its colour.
    const QColor colour = profileColor(profile.colorValue);
    line->addWidget(
        new RoundBadge(profilePixmap(profile.iconCodePoint, colour, 22, row->devicePixelRatioF()), colour, 40, 48, row),
        0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new ElidedLabel(profile.name, row);
    name->setObjectName(QStringLiteral("profileName"));
    QFont semiBold = name->font();
    semiBold.setWeight(QFont::DemiBold);
    name->setFont(semiBold);
    texts->addWidget(name);
    // Counts every stored id, including folders that have left the vault: with three ids, one of
    // them gone, the summary still says three.
    QStringList parts{l.profileFoldersCount(int(profile.folderIds.size()))};
    if (profile.includeNoFolder)
        parts << l.profileIncludeNoFolderHint();
    if (profile.includeOrgs)
        parts << l.profileIncludeOrgsHint();
    auto *summary = new QLabel(parts.join(QStringLiteral(" \u00B7 ")), row);
    summary->setObjectName(QStringLiteral("profileSummary"));
    summary->setWordWrap(true);
    ColorRoles::setRole(summary, ColorRoles::kMuted);
    texts->addWidget(summary);

    // Chips name the folders that still exist; those deleted from the vault are only counted.
    const std::optional<QList<ProfileFolder>> folders = m_folders->folders();
    // While the vault is not loaded, nothing can be said about the folders. The chips are left out
    // then, since every id would look deleted.
    if (folders) {
        QHash<QString, QString> names;
        for (const ProfileFolder &folder : *folders)
            names.insert(folder.id, folder.name);
        QStringList known;
        int missing = 0;
        // The chips follow the profile's own folder order, not the sorted order of the source. For
        // ids a, b, x, with x no longer in the vault, the row shows the names of a and b and then
        // +1.
        for (const QString &id : profile.folderIds) {
            if (names.contains(id))
                known << names.value(id);
            else
                ++missing;
        }
        // The count of missing folders accompanies named chips; a row with no known folder gets no
        // chip line.
        if (!known.isEmpty()) {
            auto *chips = new QHBoxLayout;
            chips->setSpacing(6);
            for (const QString &folder : known)
                chips->addWidget(smallChip(folder, false, row));
            if (missing > 0) {
                QLabel *more = smallChip(QStringLiteral("+%1").arg(missing), true, row);
                more->setObjectName(QStringLiteral("missingFoldersChip"));
                chips->addWidget(more);
            }
            // Takes the spare width, so the chips keep their natural size at the left.
            chips->addStretch();
            texts->addLayout(chips);
        }
    }
    // The texts take the free width, which keeps the two buttons at the right edge.
    line->addLayout(texts, 1);
    auto *edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setAutoRaise(true);
    edit->setIcon(SvgIcon::icon(QStringLiteral("pencil"), s.onSurfaceVariant, 20));
    edit->setToolTip(l.profileEditAction());
    edit->setAccessibleName(l.profileEditAction());
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setAutoRaise(true);
    remove->setIcon(SvgIcon::icon(QStringLiteral("trash"), s.error, 20));
    remove->setToolTip(l.commonDelete());
    remove->setAccessibleName(l.commonDelete());
    line->addWidget(edit, 0, Qt::AlignTop);
    line->addWidget(remove, 0, Qt::AlignTop);
    connect(edit, &QToolButton::clicked, this, [this, profile] { openEditor(profile); });
    connect(remove, &QToolButton::clicked, this, [this, profile] { confirmDelete(profile); });
    return row;
}

// An empty optional opens the editor for a new profile, a filled one for editing. The folder
// source is shared with the editor, which therefore sees the same folders and change signals.
void ProfileManagementPage::openEditor(std::optional<VaultProfile> profile)
{
    ProfileEditorPage::open(this, m_container, std::move(profile), m_folders);
}

void ProfileManagementPage::confirmDelete(const VaultProfile &profile)
{
    const auto l = AppLocalizations::of(this);
    QDialog *dialog = SmallDialogs::confirm(
        this, l->profileDeleteTitle(), l->profileDeleteConfirm(profile.name), l->commonCancel(), l->commonDelete(),
        true, [this, id = profile.id] {
            // Nothing is redrawn here; the row goes away when the notifier's state changes and the
            // listener calls render().
            launchReported(m_container.read(profilesNotifierProvider.notifier).deleteProfile(id),
                           QStringLiteral("profile delete"));
        });
    dialog->setObjectName(QStringLiteral("deleteProfileDialog"));
}

// The button is in no layout, so it has to be moved whenever the page changes its size.
void ProfileManagementPage::resizeEvent(QResizeEvent *event)
{
    OverlayPage::resizeEvent(event);
    placeNewButton();
}

// Puts the button 24 pixels from the right and bottom edges. In a page of 800 by 600, a button of
// 140 by 40 goes to 636, 536. adjustSize() comes first because the position depends on the width
// of the current text.
void ProfileManagementPage::placeNewButton()
{
    m_new->adjustSize();
    m_new->move(width() - m_new->width() - 24, height() - m_new->height() - 24);
    // The body is added anew on each render and would otherwise be stacked above the button.
    m_new->raise();
}
