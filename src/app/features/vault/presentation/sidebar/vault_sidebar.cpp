/*
 * Puts together the sidebar: a header with buttons, the three model-backed sections, and a tail of
 * tags, trash and vault commands. State comes in through render(), which keeps the page view and
 * brings trees, counts, choices, visibility and tail in line with it, in that order. Presses go
 * out as filter changes or signals, and the highlighted rows are then read from the next view, not
 * from the click. Texts are set by retranslate(), and until it has run once render() only stores
 * the view. Open tree rows are remembered by path, and a key string tells when the tail must be
 * rebuilt.
 */
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/divider.h"
#include "core/theme/shapes.h"
#include "features/profiles/presentation/profile_switcher.h"
#include "features/vault/presentation/sidebar/sidebar_row_delegate.h"
#include "features/vault/presentation/sidebar/sidebar_tree_view.h"
#include "features/vault/presentation/vault_categories.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    // Upper case is applied only to the text given here; a later setText() has to do it again, as
    // retranslate() does.
    auto *label = new QLabel(text.toUpper(), parent);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    ColorRoles::setRole(label, ColorRoles::kMuted);
    label->setContentsMargins(14, 10, 8, 4);
    return label;
}

// The highlight of a selected row, with curved corners.
void paintSelection(QWidget *row)
{
    // The same inset, radius and fill as in SidebarRowDelegate::paint(), so the tail's rows look
    // like those of the model.
    QPainter p(row);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(row->rect()).adjusted(6, 1, -6, -1), 10, 10);
    p.fillPath(path, AppTheme::selectedRowFill(AppTheme::scheme()));
}

} // namespace

// ---- SidebarRow

SidebarRow::SidebarRow(const QString &icon, const QString &label, std::optional<int> count, bool selected,
                       const QColor &accent, QWidget *parent)
    : PressableRow(parent), m_selected(selected)
{
    // Selection, colours and the presence of a count are fixed at construction; of these only the
    // count's number can change later. A row that becomes selected is therefore built anew, as
    // rebuildTail() does when the trash is opened.
    const ColorScheme s = AppTheme::scheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    // A given accent wins over the selection's colour: the open trash is selected and still drawn
    // in the error colour.
    const QColor color = accent.isValid() ? accent : (selected ? s.primary : s.onSurfaceVariant);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(SvgIcon::pixmap(icon, color, 18, devicePixelRatioF()));
    row->addWidget(glyph);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("label"));
    if (selected) {
        QFont f = m_label->font();
        f.setBold(true);
        m_label->setFont(f);
    }
    // An unselected row without an accent gets no role and keeps the ordinary text colour.
    if (selected || accent.isValid())
        ColorRoles::setRole(m_label, accent == s.error ? ColorRoles::kErrorText : ColorRoles::kAccent);
    row->addWidget(m_label, 1);
    if (count) {
        m_count = new QLabel(QString::number(*count), this);
        m_count->setObjectName(QStringLiteral("count"));
        ColorRoles::setRole(m_count, ColorRoles::kMuted);
        QFont f = m_count->font();
        f.setPixelSize(12);
        m_count->setFont(f);
        row->addWidget(m_count);
    }
}

QString SidebarRow::label() const
{
    return m_label->text();
}

void SidebarRow::setCount(int count)
{
    // A row built without a count has no label for one and ignores the call.
    if (m_count)
        m_count->setText(QString::number(count));
}

QString SidebarRow::countText() const
{
    return m_count ? m_count->text() : QString();
}

QString SidebarRow::accessibleText() const
{
    // The same wording as the model's accessible text: a label "Trash" with the count 3 reads
    // "Trash, 3".
    return m_count ? m_label->text() + QStringLiteral(", ") + m_count->text() : m_label->text();
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    // The highlight goes first so that it does not cover the focus ring.
    if (m_selected)
        paintSelection(this);
    paintFocusRing();
}

// ---- VaultSidebar

const AppLocalizations &VaultSidebar::texts(const QWidget *w)
{
    // For callers that cannot go on without texts. render() and rebuildTail() ask for the scope
    // themselves and simply return when there is none.
    const auto l = AppLocalizations::of(w);
    if (!l)
        throw StateError(QStringLiteral("no localisation scope above the vault sidebar"));
    return *l;
}

VaultSidebar::VaultSidebar(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField,
                           QWidget *parent)
    : VaultSidebar(container, browsing, searchField, Features(), parent)
{
}

VaultSidebar::VaultSidebar(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField,
                           Features features, QWidget *parent)
    : QWidget(parent), m_container(container), m_browsing(browsing), m_features(std::move(features)),
      m_search(searchField)
{
    // The widgets are built without their texts here; the localisation callback at the end fills
    // them in.
    setObjectName(QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buildHeader());
    layout->addWidget(newDivider(Qt::Horizontal, this));
    if (m_features.profiles)
        layout->addLayout(buildProfileSwitcher());
    // The stretch gives the sections all the height the header leaves, and they scroll within it.
    layout->addWidget(buildSections(), 1);

    connect(m_newItem, &QToolButton::clicked, this, &VaultSidebar::showNewItemDialog);
    connect(m_sync, &QToolButton::clicked, this, [this] { startVaultSync(store()); });
    connect(m_settings, &QToolButton::clicked, this, &VaultSidebar::settingsRequested);
    // Bound last, because both functions write to widgets that the build steps above create. The
    // retranslation ends in a render of the view held so far.
    bindLocalizations(this, [this](const AppLocalizations &l) {
        renderHeader(l);
        retranslate(l);
    });
}

QHBoxLayout *VaultSidebar::buildHeader()
{
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(14, 12, 8, 8);
    m_header->setSpacing(6);
    m_lock = new QLabel(this);
    m_header->addWidget(m_lock);
    m_brand = new ElidedLabel(QStringLiteral("Olvarin"), this);
    m_brand->setObjectName(QStringLiteral("sidebarTitle"));
    ColorRoles::setRole(m_brand, ColorRoles::kAccent);
    // Lets the title shrink instead of forcing the sidebar to its full width; the label then cuts
    // the text.
    m_brand->setMinimumWidth(1);
    QFont brand = m_brand->font();
    brand.setBold(true);
    brand.setPixelSize(17);
    m_brand->setFont(brand);
    m_header->addWidget(m_brand, 1);
    const auto headerButton = [&](const char *name, const QString &icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        // The icon's name stays on the button so that renderHeader() can draw it again in the
        // current colours.
        b->setProperty("glyph", icon);
        m_header->addWidget(b);
        return b;
    };
    m_newItem = headerButton("newItem", QStringLiteral("plus"));
    m_sync = headerButton("sync", QStringLiteral("refresh"));
    m_settings = headerButton("settings", QStringLiteral("settings"));
    // Hidden rather than left out: renderHeader() sets the texts and icon of all three buttons
    // without testing for null.
    m_sync->setVisible(m_features.sync);
    return m_header;
}

QHBoxLayout *VaultSidebar::buildProfileSwitcher()
{
    auto *switcher = new ProfileSwitcher(m_container, this);
    auto *switcherRow = new QHBoxLayout;
    switcherRow->setContentsMargins(12, 8, 12, 4);
    switcherRow->addWidget(switcher);
    switcherRow->addStretch();
    connect(switcher, &ProfileSwitcher::manageRequested, this, &VaultSidebar::profilesRequested);
    return switcherRow;
}

// Categories, folders, collections, then the tail (tags, trash, the vault's commands), scrolled.
QScrollArea *VaultSidebar::buildSections()
{
    // The section views are as tall as their rows and have no scroll bars of their own, so this
    // one area scrolls everything together.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    auto *box = new QVBoxLayout(m_content);
    box->setContentsMargins(0, 4, 0, 8);
    box->setSpacing(0);
    scroll->setWidget(m_content);

    // The choices with counts are one model; each section shows its part of it.
    m_model = new SidebarModel(this);
    m_categoriesLabel = sectionLabel(QString(), m_content);
    box->addWidget(m_categoriesLabel);
    m_categories = buildSectionView(SidebarModel::Categories, "categories");
    box->addWidget(m_categories);

    m_foldersDivider = newDivider(Qt::Horizontal, m_content);
    box->addWidget(m_foldersDivider);
    box->addWidget(buildFoldersHeading());
    m_folders = buildSectionView(SidebarModel::Folders, "folders");
    box->addWidget(m_folders);

    m_collectionsDivider = newDivider(Qt::Horizontal, m_content);
    box->addWidget(m_collectionsDivider);
    m_collectionsLabel = sectionLabel(QString(), m_content);
    box->addWidget(m_collectionsLabel);
    m_collections = buildSectionView(SidebarModel::Collections, "collections");
    box->addWidget(m_collections);

    // Stays empty until rebuildTail() fills it. That function casts the layout back to
    // QVBoxLayout, so its type must not change here alone.
    m_tail = new QWidget(m_content);
    auto *tailBox = new QVBoxLayout(m_tail);
    tailBox->setContentsMargins(0, 0, 0, 0);
    tailBox->setSpacing(0);
    box->addWidget(m_tail);
    box->addStretch();
    return scroll;
}

SidebarTreeView *VaultSidebar::buildSectionView(SidebarModel::Section section, const char *name)
{
    auto *view = new SidebarTreeView(m_content);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(m_model);
    // The root must follow setModel(), which resets it to the top level; the view would otherwise
    // show all three sections.
    view->setRootIndex(m_model->section(section));
    view->rowDelegate()->menus = m_features.folderMenus;
    connect(view, &SidebarTreeView::rowPressed, this, &VaultSidebar::press);
    connect(view, &SidebarTreeView::menuRequested, this,
            [this](const QModelIndex &index, const QPoint &pos) { showNodeMenu(index, pos); });
    // Open rows are kept by path, not by index, so a folder whose row is removed and inserted
    // again can be reopened by applyExpansion().
    connect(view, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { m_expanded.insert(index.data(SidebarModel::PathRole).toString()); });
    connect(view, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { m_expanded.remove(index.data(SidebarModel::PathRole).toString()); });
    return view;
}

// The folders' label, with a new-folder button beside it where the vault offers one.
QWidget *VaultSidebar::buildFoldersHeading()
{
    m_foldersLabel = sectionLabel(QString(), m_content);
    // Without the button the label itself is the heading. updateSections() shows or hides
    // m_foldersHeading and need not know which form it has.
    if (!m_features.newFolder) {
        m_foldersHeading = m_foldersLabel;
        return m_foldersHeading;
    }
    m_foldersHeading = new QWidget(m_content);
    auto *headingRow = new QHBoxLayout(m_foldersHeading);
    headingRow->setContentsMargins(0, 0, 8, 0);
    m_foldersLabel->setParent(m_foldersHeading);
    headingRow->addWidget(m_foldersLabel, 1);
    // Created only where the feature is on, so other methods test the pointer before using it.
    m_newFolder = new QToolButton(m_foldersHeading);
    m_newFolder->setObjectName(QStringLiteral("newFolder"));
    m_newFolder->setAutoRaise(true);
    connect(m_newFolder, &QToolButton::clicked, this, &VaultSidebar::newFolderRequested);
    headingRow->addWidget(m_newFolder);
    return m_foldersHeading;
}

void VaultSidebar::renderHeader(const AppLocalizations &l)
{
    // Pixmaps are drawn in fixed colours, so the lock and the button icons are made anew from the
    // current scheme on each call.
    const ColorScheme s = AppTheme::scheme();
    m_lock->setPixmap(SvgIcon::pixmap(QStringLiteral("lock"), s.primary, 20, devicePixelRatioF()));
    // Without a title of its own the vault keeps the product name set in buildHeader().
    if (m_features.title) {
        // A title longer than the product name ("Lokaler Tresor") takes a second line
        // rather than losing its end beside the header's buttons.
        m_brand->setMaximumLines(2);
        m_brand->setFullText(m_features.title(l));
        m_brand->setToolTip(m_brand->fullText());
    }
    const auto name = [](QToolButton *b, const QString &text) {
        b->setToolTip(text);
        b->setAccessibleName(text);
    };
    name(m_newItem, l.vaultNewItem());
    name(m_sync, l.vaultSync());
    name(m_settings, l.settingsTitle());
    // The glyph names were stored on the buttons by buildHeader().
    for (QToolButton *b : {m_newItem, m_sync, m_settings})
        b->setIcon(SvgIcon::icon(b->property("glyph").toString(), s.onSurfaceVariant, 18));
}

void VaultSidebar::addHeaderWidget(QWidget *widget)
{
    // Settings stays the last button, and several added widgets keep the order of their calls, as
    // each goes directly before it.
    m_header->insertWidget(m_header->indexOf(m_settings), widget);
}

SidebarTreeView *VaultSidebar::sectionView(SidebarModel::Section section) const
{
    switch (section) {
    case SidebarModel::Categories: return m_categories;
    case SidebarModel::Folders: return m_folders;
    case SidebarModel::Collections: return m_collections;
    }
    // Reached only by a value outside the enum.
    return nullptr;
}

void VaultSidebar::retranslate(const AppLocalizations &l)
{
    const ColorScheme s = AppTheme::scheme();
    m_categoriesLabel->setText(l.vaultCategories().toUpper());
    m_foldersLabel->setText(l.vaultFolders().toUpper());
    m_collectionsLabel->setText(l.vaultCollections().toUpper());
    m_categories->setAccessibleName(l.vaultCategories());
    m_folders->setAccessibleName(l.vaultFolders());
    m_collections->setAccessibleName(l.vaultCollections());
    // Null where the vault offers no new folders.
    if (m_newFolder) {
        m_newFolder->setIcon(SvgIcon::icon(QStringLiteral("plus"), s.onSurfaceVariant, 16));
        m_newFolder->setToolTip(l.vaultNewFolder());
        m_newFolder->setAccessibleName(l.vaultNewFolder());
    }
    for (SidebarTreeView *view : {m_folders, m_collections})
        view->rowDelegate()->menuTooltip = l.profileOptionsLabel();
    QList<SidebarModel::Category> categories;
    for (int i = 0; i < vaultCategories().size(); ++i) {
        const VaultCategory &c = vaultCategories()[i];
        // Each entry keeps its index into vaultCategories(). When SSH keys are left out, a
        // category behind them has a row one lower than its index, so row and index must not be
        // mixed up.
        if (m_features.sshKeys || c.type != CipherType::SshKey)
            categories.append({i, c.icon, vaultCategoryLabel(l, c.type)});
    }
    m_model->setCategories(categories);
    // Besides being the row's label, this text tells render() that the categories and labels are
    // in place.
    m_noFolderText = l.vaultNoFolder();
    m_tailKey.clear(); // the tail's texts and colours are set as it is built
    // Draws the last view again, including one that arrived before the texts did.
    render(m_view);
}

void VaultSidebar::render(const VaultPageView &view)
{
    // Kept even when the next test returns, so that retranslate() can show it later.
    m_view = view;
    if (!AppLocalizations::of(this) || m_noFolderText.isEmpty())
        return;
    // A keystroke or a decrypted chunk changes counts at most: those change a row's data, and
    // the trees, the choice and the tail change only when theirs do.
    syncTrees();
    // The trees are in line by now, which showChoices() needs: it looks up rows by id and would
    // miss a folder that has just arrived.
    updateCounts();
    showChoices();
    updateSections();
    // The key holds only whether the trash has items. Going from 3 to 4 leaves it alone and just
    // changes the badge's text; going from 0 to 1 changes it, and the rebuild creates the badge.
    if (tailKey() != m_tailKey)
        rebuildTail();
    else if (m_trashBadge)
        m_trashBadge->setText(QString::number(m_view.trashedCount()));
}

void VaultSidebar::syncTrees()
{
    const VaultPageView &v = m_view;
    const bool loaded = v.isLoaded();
    // Where new folders can be made the row shows even with no folder yet; elsewhere it needs at
    // least one. It is set before the trees, which place their rows behind it.
    m_model->setNoFolderRow(loaded && (m_features.newFolder || !v.contents.folders.isEmpty()), m_noFolderText);
    bool changed = false;
    // Compared with the list last shown, so a render that changes only counts or filters does not
    // build a tree.
    if (m_shownFolders != v.contents.folders) {
        m_model->setTree(SidebarModel::Folders, buildFolderTree(v.contents.folders));
        m_shownFolders = v.contents.folders;
        changed = true;
    }
    if (m_shownCollections != v.contents.collections) {
        m_model->setTree(SidebarModel::Collections, buildCollectionTree(v.contents.collections));
        m_shownCollections = v.contents.collections;
        changed = true;
    }
    // New and reinserted rows start closed in the view, so the remembered state is applied again.
    if (changed)
        applyExpansion();
    // Needed on each render, as "No folder" can come or go without any tree having changed.
    for (SidebarTreeView *view : {m_categories, m_folders, m_collections})
        view->fitHeight();
}

void VaultSidebar::applyExpansion()
{
    for (SidebarTreeView *view : {m_folders, m_collections}) {
        // A std::function, because the lambda calls itself by name.
        const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < m_model->rowCount(parent); ++row) {
                const QModelIndex child = m_model->index(row, 0, parent);
                if (!m_model->hasChildren(child))
                    continue;
                const bool open = m_expanded.contains(child.data(SidebarModel::PathRole).toString());
                // Expanding emits the signals that write to m_expanded. They store what the set
                // already says, so the walk does not alter it.
                if (view->isExpanded(child) != open)
                    view->setExpanded(child, open);
                // Goes on below closed rows too, so that an inner folder is already open when its
                // parent is opened later.
                walk(child);
            }
        };
        walk(view->rootIndex());
    }
}

void VaultSidebar::updateCounts()
{
    const VaultPageView &v = m_view;
    // When not loaded, or in a vault without counts, each row's count is removed rather than shown
    // as 0.
    const bool counted = v.isLoaded() && m_features.counts;
    const QModelIndex parent = m_model->section(SidebarModel::Categories);
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        // The row's stored index leads back to its entry in vaultCategories(); the entry without a
        // type counts all decrypted items.
        const int category = m_model->index(row, 0, parent).data(SidebarModel::CategoryRole).toInt();
        const std::optional<CipherType> type = vaultCategories()[category].type;
        m_model->setCount(row,
                          counted ? std::optional(type ? v.countByType(*type) : v.decryptedCount()) : std::nullopt);
    }
}

void VaultSidebar::showChoices()
{
    const VaultPageView &v = m_view;
    const bool loaded = v.isLoaded();
    // The category without a type is lit only when neither trash, type, folder nor collection
    // narrows the list. Chosen tags do not matter here.
    const bool allSelected = !v.filter.showTrash && !v.filter.typeFilter && !v.filter.selectedFolderId
                             && !v.filter.selectedCollectionId;
    QModelIndex category;
    for (int i = 0; i < vaultCategories().size(); ++i) {
        const std::optional<CipherType> type = vaultCategories()[i].type;
        if (type ? v.filter.typeFilter == type : allSelected)
            category = m_model->categoryIndex(i);
    }
    // Stays invalid when no category applies, for instance in a chosen folder, and that clears the
    // selection.
    m_categories->showChosen(category);

    // The folder of the open item shows as well, its ancestors opened to reach it.
    const std::optional<QString> highlighted = v.filter.selectedFolderId ? v.filter.selectedFolderId
                                               : loaded                  ? v.selectedItemFolderId()
                                                                         : std::nullopt;
    if (loaded) {
        // A larger set means that an ancestor was added, and only then do the views need to open
        // rows.
        const qsizetype before = m_expanded.size();
        expandAncestors(highlighted, v.contents.folders, m_expanded);
        if (m_expanded.size() != before)
            applyExpansion();
    }
    // A set but empty id is what press() sends for "No folder". An unset one does not compare
    // equal and goes on to the lookup, where it may be the open item's folder that is shown.
    if (v.filter.selectedFolderId == QString())
        m_folders->showChosen(m_model->noFolderIndex());
    else
        m_folders->showChosen(highlighted ? m_model->findId(SidebarModel::Folders, *highlighted) : QModelIndex());
    m_collections->showChosen(v.filter.selectedCollectionId
                                  ? m_model->findId(SidebarModel::Collections, *v.filter.selectedCollectionId)
                                  : QModelIndex());
}

void VaultSidebar::updateSections()
{
    const VaultPageView &v = m_view;
    const bool loaded = v.isLoaded();
    const bool folders = loaded && (m_features.newFolder || !v.contents.folders.isEmpty());
    // Where folders can be created, the heading is there before the vault has loaded, with its
    // button disabled until then; the rows themselves wait for the load.
    m_foldersDivider->setVisible(folders || m_features.newFolder);
    m_foldersHeading->setVisible(folders || m_features.newFolder);
    if (m_newFolder)
        m_newFolder->setEnabled(loaded);
    m_folders->setVisible(folders);
    const bool collections = loaded && !v.contents.collections.isEmpty();
    m_collectionsDivider->setVisible(collections);
    m_collectionsLabel->setVisible(collections);
    m_collections->setVisible(collections);
}

QString VaultSidebar::tailKey() const
{
    const VaultPageView &v = m_view;
    // The selected tags come from a set, which has no fixed order; sorting them gives the same
    // selection the same key.
    QStringList selected(v.filter.selectedTags.begin(), v.filter.selectedTags.end());
    selected.sort();
    // Holds what decides which tail rows exist and how they look. A loaded vault with the trash
    // closed and three trashed items starts with the parts 1, 0, 1. Control characters separate
    // the parts, so a tag "a,b" differs from the tags "a" and "b". Because of the separators a key
    // is never empty, and the one cleared by retranslate() always leads to a rebuild.
    return QStringList{QString::number(v.isLoaded()), QString::number(v.filter.showTrash),
                       QString::number(v.trashedCount() > 0), selected.join(QLatin1Char('\x02')),
                       v.allTags.join(QLatin1Char('\x02'))}
        .join(QLatin1Char('\x04'));
}

void VaultSidebar::clearSearch()
{
    if (m_search->text().isEmpty())
        return;
    m_search->clear(); // the list panel passes the change on
}

void VaultSidebar::press(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int kind = index.data(SidebarModel::KindRole).toInt();
    if (kind == SidebarModel::CategoryRow) {
        const std::optional<CipherType> type = vaultCategories()[index.data(SidebarModel::CategoryRole).toInt()].type;
        browsing().setTypeFilter(type);
        // The row without a type is lit only with no folder chosen, so pressing it lifts the
        // folder filter too.
        if (!type)
            browsing().setFolderFilter(std::nullopt);
        return;
    }
    if (kind == SidebarModel::NoFolderRow) {
        clearSearch();
        // An empty id chooses the items without a folder, whereas std::nullopt, as used above,
        // lifts the filter.
        browsing().setFolderFilter(QString());
        return;
    }
    // A tree row chooses its folder or collection, and opens or closes its children.
    const QPersistentModelIndex row(index);
    SidebarTreeView *view = kind == SidebarModel::CollectionRow ? m_collections : m_folders;
    const QVariant id = index.data(SidebarModel::IdRole);
    // A node that only groups others has no id: pressing it leaves the filter alone and just opens
    // or closes it.
    if (id.isValid()) {
        if (kind == SidebarModel::CollectionRow) {
            browsing().setCollectionFilter(id.toString());
        } else {
            clearSearch();
            browsing().setFolderFilter(id.toString());
        }
    }
    // Changing the filter may lead to a render that removes this row; the persistent index is then
    // invalid and there is nothing left to open.
    if (row.isValid() && m_model->hasChildren(row))
        view->setExpanded(row, !view->isExpanded(row));
}

QMenu *VaultSidebar::showNodeMenu(const QModelIndex &index, const QPoint &globalPos)
{
    const int kind = index.data(SidebarModel::KindRole).toInt();
    const QVariant id = index.data(SidebarModel::IdRole);
    // No menu, and a null result, where menus are off or the row has no id, which covers
    // categories, "No folder" and grouping nodes.
    if (!m_features.folderMenus || !index.isValid() || !id.isValid()
        || (kind != SidebarModel::FolderRow && kind != SidebarModel::CollectionRow))
        return nullptr;
    // A copy of the row's data, without its children. The actions capture it by value, so they
    // still work when the row has changed or gone by the time one is chosen.
    const FolderNode node{id.toString(),
                          index.data(Qt::DisplayRole).toString(),
                          index.data(SidebarModel::PathRole).toString(),
                          index.data(SidebarModel::OrganizationRole).isValid()
                              ? std::optional(index.data(SidebarModel::OrganizationRole).toString())
                              : std::nullopt,
                          {}};
    const AppLocalizations &l = texts(this);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A node that belongs to an organisation can only be deleted here, not renamed.
    if (!node.organizationId) {
        QAction *rename = menu->addAction(l.folderRename());
        rename->setObjectName(QStringLiteral("rename"));
        connect(rename, &QAction::triggered, this, [this, node] { renameFolder(node); });
    }
    QAction *remove = menu->addAction(SvgIcon::icon(QStringLiteral("trash"), AppTheme::scheme().error, 16),
                                      l.folderDelete());
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this, node] { deleteNode(node); });
    // popup() returns at once, so the caller receives the open menu; it deletes itself when
    // closed.
    menu->popup(globalPos);
    return menu;
}

void VaultSidebar::rebuildTail()
{
    const auto lp = AppLocalizations::of(this);
    if (!lp)
        return;
    const AppLocalizations &l = *lp;
    const VaultPageView &v = m_view;
    const bool loaded = v.isLoaded();
    const ColorScheme s = AppTheme::scheme();
    m_tailKey = tailKey();

    // The tail's rows are rebuilt whole: they are few and hold no state worth keeping. The
    // keyboard focus goes over to the new row of the same name.
    QWidget *focused = QApplication::focusWidget();
    // Read before the old rows are hidden, since hiding the focused widget moves the focus away.
    const QString focusedRow = focused && m_tail->isAncestorOf(focused) ? focused->objectName() : QString();
    auto *box = static_cast<QVBoxLayout *>(m_tail->layout());
    QLayoutItem *item;
    while ((item = box->takeAt(0))) {
        // A row may be the sender of the change that triggered this rebuild: detach it now, delete it later.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller; deleting it does not delete the widget,
        // which is dealt with above.
        delete item;
    }
    // The old badge goes with its row, so the pointer must not outlive it: render() writes to it
    // whenever it is set.
    m_trashBadge = nullptr;
    const auto addRow = [&](SidebarRow *row, const char *name, std::function<void()> onTap) {
        // The name is also how the focus finds its row again after a rebuild, so it must stay the
        // same from one build to the next.
        row->setObjectName(QString::fromLatin1(name));
        connect(row, &SidebarRow::clicked, this, onTap);
        box->addWidget(row);
        return row;
    };

    if (loaded && !v.allTags.isEmpty()) {
        box->addWidget(newDivider(Qt::Horizontal, m_tail));
        box->addWidget(sectionLabel(l.tagsLabel(), m_tail));
        auto *chips = new QWidget(m_tail);
        auto *flow = new FlowLayout(chips, 4);
        flow->setContentsMargins(12, 2, 12, 6);
        for (const QString &tag : v.allTags) {
            auto *chip = new QPushButton(tag, chips);
            chip->setObjectName(QStringLiteral("tag:") + tag);
            chip->setCheckable(true);
            chip->setChecked(v.filter.selectedTags.contains(tag));
            chip->setProperty(AppTheme::kVariantProperty,
                              chip->isChecked() ? QStringLiteral("tonal") : QStringLiteral("outlined"));
            // A compact chip of one line, not a button of the full height.
            Shapes::setShape(chip, Shapes::kFilterChip);
            flow->addWidget(chip);
            // The tags are read from the current view at the time of the click, not from the one
            // the chip was built with. remove() returns false for a tag not in the set, which is
            // then added: with "a" and "b" chosen, "a" leaves "b", and "c" gives all three.
            connect(chip, &QPushButton::clicked, this, [this, tag] {
                QSet<QString> tags = m_view.filter.selectedTags;
                if (!tags.remove(tag))
                    tags.insert(tag);
                browsing().setTagFilter(tags);
            });
        }
        box->addWidget(chips);
    }
    box->addWidget(newDivider(Qt::Horizontal, m_tail));
    if (loaded && m_features.trash) {
        const int trashed = v.trashedCount();
        auto *trash = new SidebarRow(QStringLiteral("trash"), l.vaultTrash(), std::nullopt, v.filter.showTrash,
                                     v.filter.showTrash ? s.error : QColor(), m_tail);
        // The badge exists only above zero; otherwise m_trashBadge stays null and render() has
        // nothing to update.
        if (trashed > 0) {
            auto *badge = new QLabel(QString::number(trashed), trash);
            badge->setObjectName(QStringLiteral("trashBadge"));
            m_trashBadge = badge;
            badge->setAlignment(Qt::AlignCenter);
            badge->setMinimumWidth(20);
            Shapes::setShape(badge, Shapes::kCount);
            ColorRoles::setRole(badge, ColorRoles::kError);
            // The cast relies on SidebarRow's constructor, which gives each row a QHBoxLayout; the
            // badge lands behind the stretched label.
            static_cast<QHBoxLayout *>(trash->layout())->addWidget(badge);
        }
        // A second press leaves the trash again, as the new value is the opposite of what the
        // current view says.
        addRow(trash, "trashRow", [this] { browsing().setShowTrash(!m_view.filter.showTrash); });
        box->addWidget(newDivider(Qt::Horizontal, m_tail));
    }
    // A vault with its own lock row gets that one command, and its owner handles the signal; the
    // others get the auto-lock setting and the logout.
    if (m_features.lockRow) {
        addRow(new SidebarRow(QStringLiteral("lock"), l.standaloneLockVault(), std::nullopt, false, {}, m_tail),
               "lockRow", [this] { Q_EMIT lockRequested(); });
    } else {
        addRow(new SidebarRow(QStringLiteral("lock"), l.vaultAutoLockSetting(), std::nullopt, false, {}, m_tail),
               "autoLockRow", [this] { showAutoLockDialog(); });
        addRow(new SidebarRow(QStringLiteral("logout"), l.vaultLogout(), std::nullopt, false, s.error, m_tail),
               "logoutRow", [this] { confirmLogout(); });
    }
    if (!focusedRow.isEmpty()) {
        // A row that is no longer built, such as the trash of a vault that is not loaded, is not
        // found, and no focus is set.
        if (auto *row = m_tail->findChild<PressableRow *>(focusedRow))
            row->setFocus(Qt::OtherFocusReason);
    }
}
