/*
 * Draws the vault's navigation column from the latest VaultPageView and turns clicks into backend
 * calls or signals. render() stores the view in m_view, then either refreshes the numbers in place
 * or calls rebuild(), which throws the rows away and makes new ones. Filter clicks change no row
 * directly: they go to the backend, and the rows follow when render() is given the resulting view.
 * Opening and closing a tree node is local and kept in m_expanded across rebuilds. Because rows
 * are short-lived and dialogs answer later, handlers copy what they need and hold the sidebar
 * through a QPointer.
 */
#include "features/vault/presentation/vault_sidebar.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/choice_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/text_input_dialog.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/profiles/presentation/profile_switcher.h"
#include "features/vault/presentation/edit/flow_layout.h"
#include "features/vault/presentation/vault_categories.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// For code that cannot go on without texts, such as opening a dialog. rebuild() asks for the scope
// itself, because there a missing one just means that no rows are made.
const AppLocalizations &texts(const QWidget *w)
{
    const auto l = AppLocalizations::of(w);
    if (!l)
        throw StateError(QStringLiteral("no localisation scope above the vault sidebar"));
    return *l;
}

// The text is upper-cased when the label is made, so a change of language needs a new label.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text.toUpper(), parent);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
    label->setContentsMargins(14, 10, 8, 4);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setProperty(AppTheme::kRoleProperty, QStringLiteral("divider")); // follows a theme switch
    return line;
}

// The highlight of a selected row, with curved corners.
void paintSelection(QWidget *row)
{
    QPainter p(row);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The fill stays inside the row, leaving a gap to its neighbours: a row of 240 by 32 gets a
    // highlight of 228 by 30.
    path.addRoundedRect(QRectF(row->rect()).adjusted(6, 1, -6, -1), 10, 10);
    p.fillPath(path, AppTheme::selectedRowFill(AppTheme::scheme(row)));
}

} // namespace

// ---- SidebarRow

SidebarRow::SidebarRow(const QString &icon, const QString &label, std::optional<int> count, bool selected,
                       const QColor &accent, QWidget *parent)
    : PressableRow(parent), m_selected(selected)
{
    const ColorScheme s = AppTheme::scheme(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    // A valid accent wins over the selection colour, so the logout row is drawn in the error
    // colour although it is never selected. An invalid QColor means no accent.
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
    // A plain row gets no style sheet of its own, so its label keeps the colour it inherits.
    if (selected || accent.isValid())
        m_label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    row->addWidget(m_label, 1);
    // The count label exists only for a row built with a count. The row cannot gain one later.
    if (count) {
        m_count = new QLabel(QString::number(*count), this);
        m_count->setObjectName(QStringLiteral("count"));
        m_count->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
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

// Changes an existing number and nothing else; on a row built without a count it does nothing. A
// row that needs its first count must therefore be built again, which happens on loading because
// structureKey() contains the status.
void SidebarRow::setCount(int count)
{
    if (m_count)
        m_count->setText(QString::number(count));
}

// A null string tells a row without a count from one that shows 0.
QString SidebarRow::countText() const
{
    return m_count ? m_count->text() : QString();
}

// The name and the number are joined for a screen reader: a row "Logins" with 12 items reads
// "Logins, 12".
QString SidebarRow::accessibleText() const
{
    return m_count ? m_label->text() + QStringLiteral(", ") + m_count->text() : m_label->text();
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    // The highlight goes first so that the focus ring is drawn on top of it.
    if (m_selected)
        paintSelection(this);
    paintFocusRing();
}

// ---- FolderTreeRow

FolderTreeRow::FolderTreeRow(const FolderNode &node, int depth, bool expanded, bool selected, QWidget *parent)
    : PressableRow(parent), m_node(node), m_expanded(expanded), m_selected(selected)
{
    const ColorScheme s = AppTheme::scheme(parent);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    // Each level moves the row 16 pixels to the right: the left margin is 12 at depth 0 and 44 at
    // depth 2.
    row->setContentsMargins(12 + 16 * depth, 5, 10, 5);
    row->setSpacing(8);
    const QColor color = selected ? s.primary : s.onSurfaceVariant;
    auto *glyph = new QLabel(this);
    glyph->setPixmap(SvgIcon::pixmap(QStringLiteral("folder"), color, 17, devicePixelRatioF()));
    row->addWidget(glyph);
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("name"));
    // The name is shortened once, to 150 pixels, whatever the depth; the tooltip carries the whole
    // path.
    name->setText(name->fontMetrics().elidedText(node.name, Qt::ElideRight, 150));
    name->setToolTip(node.path);
    if (selected) {
        QFont f = name->font();
        f.setBold(true);
        name->setFont(f);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(s.primary.name()));
    }
    row->addWidget(name, 1);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(SvgIcon::icon(QStringLiteral("more-vert"), s.onSurfaceVariant, 18));
    m_menuButton->setFixedSize(22, 22);
    m_menuButton->setFocusPolicy(Qt::NoFocus); // the row's own menu key opens the same menu
    row->addWidget(m_menuButton);
    m_chevron = new QLabel(this);
    m_chevron->setPixmap(SvgIcon::pixmap(expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                                         s.onSurfaceVariant, 16, devicePixelRatioF()));
    row->addWidget(m_chevron);
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_menuButton->setAccessibleName(l.profileOptionsLabel());
        m_menuButton->setToolTip(l.profileOptionsLabel());
    });
    // The button opens the menu at the row's top right corner, the same place the keyboard's menu
    // key uses.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { showContextMenu(mapToGlobal(QPoint(width(), 0))); });
    // Sets the first state from the node alone, as no pointer has entered the row yet.
    updateTrailing();
}

// Called after the constructor has already laid out the trailing space, so that space has to be
// worked out again.
void FolderTreeRow::setMenuOffered(bool offered)
{
    m_menuOffered = offered;
    updateTrailing();
}

// The menu button and the chevron share the end of the row and are never visible together. A
// hovered node with an id shows the button where menus are offered. A node without an id keeps its
// chevron even under the pointer, and a leaf that is not hovered shows neither.
void FolderTreeRow::updateTrailing()
{
    const bool menu = m_menuOffered && m_node.id && m_hovered;
    m_menuButton->setVisible(menu);
    m_chevron->setVisible(!menu && !m_node.children.isEmpty());
}

// Opens the menu without waiting for an answer and returns it, or null when there is nothing to
// act on: menus not offered, or a node without an id. The menu deletes itself on closing, so the
// pointer must not be kept beyond that. It is also a child of the row and goes with it if the row
// is deleted first.
QMenu *FolderTreeRow::showContextMenu(const QPoint &globalPos)
{
    if (!m_menuOffered || !m_node.id)
        return nullptr;
    const AppLocalizations &l = texts(this);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // An organisation id marks a collection, the same test deleteNode() uses. Collections can be
    // deleted from here but not renamed.
    if (!m_node.organizationId) {
        QAction *rename = menu->addAction(l.folderRename());
        rename->setObjectName(QStringLiteral("rename"));
        connect(rename, &QAction::triggered, this, [this] { emit renameRequested(m_node); });
    }
    QAction *remove = menu->addAction(SvgIcon::icon(QStringLiteral("trash"), AppTheme::scheme(this).error, 16),
                                      l.folderDelete());
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] { emit deleteRequested(m_node); });
    menu->popup(globalPos);
    return menu;
}

void FolderTreeRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The row acts on release, so pressing it and moving off before letting go cancels the click.
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton)
        press();
}

// A node with both an id and children does two things: it becomes the filter, then opens or
// closes. A node without an id can only open or close, and a leaf can only be selected.
void FolderTreeRow::press()
{
    // Signals may rebuild the sidebar and delete this row: copy what is needed first.
    const FolderNode node = m_node;
    // Goes null if a handler of the first signal deletes the row, and the second signal is then
    // not sent from a dead object.
    QPointer<FolderTreeRow> self(this);
    if (node.id)
        emit selected(*node.id);
    if (self && !node.children.isEmpty())
        emit toggled(node.path);
}

void FolderTreeRow::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard's menu key; the mouse's right button is handled on release.
    if (event->reason() == QContextMenuEvent::Keyboard)
        showContextMenu(mapToGlobal(QPoint(width(), 0)));
}

// The hover flag is kept by hand because updateTrailing() also runs at other times, when no enter
// or leave event is at hand.
void FolderTreeRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    updateTrailing();
}

void FolderTreeRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    updateTrailing();
}

void FolderTreeRow::paintEvent(QPaintEvent *)
{
    if (m_selected)
        paintSelection(this);
    paintFocusRing();
}

// ---- VaultSidebar

VaultSidebar::VaultSidebar(ProviderContainer &container, QLineEdit *searchField, QWidget *parent)
    : VaultSidebar(container, container.read(vaultPageBackendProvider), searchField, Features(), parent)
{
}

// The backend is kept by reference and called from clicks and dialog answers, so it must outlive
// the sidebar. The header and the profile switcher are made once here; the rows below them are
// left to rebuild().
VaultSidebar::VaultSidebar(ProviderContainer &container, VaultPageBackend &backend, QLineEdit *searchField,
                           Features features, QWidget *parent)
    : QWidget(parent), m_container(container), m_backend(backend), m_features(std::move(features)),
      m_search(searchField)
{
    setObjectName(QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    m_header = header;
    header->setContentsMargins(14, 12, 8, 8);
    header->setSpacing(6);
    auto *lock = new QLabel(this);
    header->addWidget(lock);
    m_brand = new ElidedLabel(QStringLiteral("Olvarin"), this);
    m_brand->setObjectName(QStringLiteral("sidebarTitle"));
    // A minimum of one pixel lets the layout shrink the title instead of pushing the header's
    // buttons out of a narrow sidebar.
    m_brand->setMinimumWidth(1);
    QFont brand = m_brand->font();
    brand.setBold(true);
    brand.setPixelSize(17);
    m_brand->setFont(brand);
    header->addWidget(m_brand, 1);
    // The button remembers its icon's name in a property. The icon itself is drawn later, in the
    // localisation callback, where the colours of the scheme are read.
    const auto headerButton = [&](const char *name, const QString &icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setProperty("glyph", icon);
        header->addWidget(b);
        return b;
    };
    m_newItem = headerButton("newItem", QStringLiteral("plus"));
    m_sync = headerButton("sync", QStringLiteral("refresh"));
    m_settings = headerButton("settings", QStringLiteral("settings"));
    // Without sync the button is hidden, not left out, so the code that names and draws all three
    // buttons needs no null check.
    m_sync->setVisible(m_features.sync);
    layout->addLayout(header);
    layout->addWidget(divider(this));
    // The switcher stands outside the scrolled content, so a rebuild of the rows leaves it alone.
    if (m_features.profiles) {
        auto *switcher = new ProfileSwitcher(container, this);
        auto *switcherRow = new QHBoxLayout;
        switcherRow->setContentsMargins(12, 8, 12, 4);
        switcherRow->addWidget(switcher);
        switcherRow->addStretch();
        layout->addLayout(switcherRow);
        connect(switcher, &ProfileSwitcher::manageRequested, this, &VaultSidebar::profilesRequested);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of this widget in setWidget(). It stays for the sidebar's
    // life; a rebuild replaces only what is inside it.
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 4, 0, 8);
    m_contentLayout->setSpacing(0);
    scroll->setWidget(m_content);
    layout->addWidget(scroll, 1);

    connect(m_newItem, &QToolButton::clicked, this, &VaultSidebar::showNewItemDialog);
    connect(m_sync, &QToolButton::clicked, this, [this] { m_backend.sync(); });
    connect(m_settings, &QToolButton::clicked, this, &VaultSidebar::settingsRequested);
    bindLocalizations(this, [this, lock](const AppLocalizations &l) {
        const ColorScheme s = AppTheme::scheme(this);
        lock->setPixmap(SvgIcon::pixmap(QStringLiteral("lock"), s.primary, 20, devicePixelRatioF()));
        m_brand->setStyleSheet(QStringLiteral("color: %1;").arg(s.primary.name()));
        // Without a title function the text given to the label above stays.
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
        // The buttons take their icon names back from the property set when they were made.
        for (QToolButton *b : {m_newItem, m_sync, m_settings})
            b->setIcon(SvgIcon::icon(b->property("glyph").toString(), s.onSurfaceVariant, 18));
        // Rows hold finished texts and pixmaps. The language is not part of structureKey(), so
        // render() with an unchanged view would keep the old texts; the rebuild has to be asked
        // for here.
        rebuild();
    });
}

// Inserts just before the settings button, so widgets stand in the order of the calls: adding A
// and then B gives A, B, settings.
void VaultSidebar::addHeaderWidget(QWidget *widget)
{
    m_header->insertWidget(m_header->indexOf(m_settings), widget);
}

void VaultSidebar::render(const VaultPageView &view)
{
    // Must come first, because structureKey() and rebuild() both read m_view and not the argument.
    m_view = view;
    // Rebuilding the rows costs far more than a keystroke or a decrypted chunk may take; when
    // only counts moved, they are updated in place.
    if (structureKey() == m_builtKey && m_categoryRows.size() == vaultCategories().size()) {
        // The positions in m_categoryRows match those in vaultCategories(). A category that is not
        // offered holds a null entry, which is passed over here. The entry without a type counts
        // all decrypted items.
        for (int i = 0; i < vaultCategories().size(); ++i) {
            const std::optional<CipherType> type = vaultCategories()[i].type;
            if (view.isLoaded() && m_features.counts && m_categoryRows[i])
                m_categoryRows[i]->setCount(type ? view.countByType(*type) : view.decryptedCount());
        }
        // The badge exists only if the trash held something at the last rebuild. Going from 3 to 4
        // trashed items changes its text here; going from 0 to 1 or back changes the key and leads
        // to a rebuild, which adds or removes it.
        if (m_trashBadge)
            m_trashBadge->setText(QString::number(view.trashedCount()));
        return;
    }
    rebuild();
}

// Joins everything from the view that decides which rows exist and how they look. The counts are
// left out on purpose, as they are what render() updates in place. Anything new that rebuild()
// draws from the view has to be added here, or rows will stay stale until something else changes.
// Open nodes are not included, because toggle() rebuilds by itself.
QString VaultSidebar::structureKey() const
{
    const VaultPageView &v = m_view;
    // The \x01 stands for an unset filter, so that it differs from one that is set. The tags come
    // from a QSet, whose order is not fixed; equal sets may give different keys, which costs a
    // needless rebuild but never misses a change.
    QStringList parts{QString::number(int(v.status)), QString::number(v.showTrash),
                      QString::number(v.trashedCount() > 0), v.typeFilter ? QString::number(int(*v.typeFilter)) : "-",
                      v.selectedFolderId.value_or(QStringLiteral("\x01")), v.selectedCollectionId.value_or(QStringLiteral("\x01")),
                      v.selectedItemFolderId.value_or(QStringLiteral("\x01")), QStringList(v.selectedTags.begin(), v.selectedTags.end()).join('\x02'),
                      v.allTags.join('\x02')};
    for (const VaultFolder &f : v.folders)
        parts << f.id << f.name;
    // Folders add two strings each and collections three, so three folders and two collections are
    // equally long. This mark keeps the two lists apart.
    parts << QStringLiteral("\x03");
    for (const VaultCollection &c : v.collections)
        parts << c.id << c.name << c.organizationId;
    return parts.join(QLatin1Char('\x04'));
}

// Choosing a folder or the row for items without one drops the search text first, so the folder is
// not shown through an old query.
void VaultSidebar::clearSearch()
{
    if (m_search->text().isEmpty())
        return;
    m_search->clear(); // the list panel passes the change on
}

void VaultSidebar::toggle(const QString &path)
{
    // QSet::remove() reports whether the path was there, so one call both tests for an open node
    // and closes it. The state is kept by path and not by row, since the rebuild below deletes the
    // rows.
    if (!m_expanded.remove(path))
        m_expanded.insert(path);
    rebuild();
}

// Makes the rows again from m_view in a fixed order: categories, folders, collections, tags,
// trash, then the lock and session rows. Without a localisation scope it returns before touching
// anything, so the old rows and the old key stay and a later render() can try again.
void VaultSidebar::rebuild()
{
    const auto lp = AppLocalizations::of(this);
    if (!lp)
        return;
    const AppLocalizations &l = *lp;
    const VaultPageView &v = m_view;
    const bool loaded = v.isLoaded();
    const ColorScheme s = AppTheme::scheme(this);

    // A chosen folder filter wins. Otherwise, once the vault is loaded, the folder of the selected
    // item is marked: with filter A and an item in B the mark is on A, and with no filter it is on
    // B.
    const std::optional<QString> highlighted = v.selectedFolderId ? v.selectedFolderId
                                               : loaded         ? v.selectedItemFolderId
                                                                : std::nullopt;
    // Has to run before the trees are built, because addTree() reads m_expanded to decide which
    // children get rows.
    if (loaded)
        expandAncestors(highlighted, v.folders, m_expanded);

    // Rows are rebuilt whole: the sidebar is short, and its rows hold no state worth keeping.
    // The keyboard focus goes over to the new row of the same name.
    QWidget *focused = QApplication::focusWidget();
    // The name is taken before the old rows go, as a hidden or deleted widget loses the focus.
    // Focus outside the scrolled content, such as in the search field, gives no name and is left
    // where it is.
    const QString focusedRow = focused && m_content->isAncestorOf(focused) ? focused->objectName() : QString();
    QLayoutItem *item;
    while ((item = m_contentLayout->takeAt(0))) {
        // A row may be the sender of the change that triggered this rebuild: detach it now, delete it later.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Detaching also takes the old row out of reach of findChild() at the end, which would
            // otherwise find two rows of one name while the deletion is pending.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // The layout item and its widget are separate objects, so deleting the item does not
        // delete the row. The closing stretch is an item without a widget.
        delete item;
    }
    // Recorded only now that the rows are really being replaced, so render() compares against what
    // is on screen.
    m_builtKey = structureKey();
    // These pointers lead to the rows just detached; render() must not write through them.
    m_categoryRows.clear();
    m_trashBadge = nullptr;
    QVBoxLayout *box = m_contentLayout;
    // The object name is also how the focus finds its row again after a rebuild, so it must be
    // unique within the content and the same each time.
    const auto addRow = [&](SidebarRow *row, const char *name, std::function<void()> onTap) {
        row->setObjectName(QString::fromLatin1(name));
        connect(row, &SidebarRow::clicked, this, onTap);
        box->addWidget(row);
        return row;
    };

    box->addWidget(sectionLabel(l.vaultCategories(), m_content));
    // Tags are not part of this test: with nothing but a tag chosen, the row for all items stays
    // highlighted.
    const bool allSelected = !v.showTrash && !v.typeFilter && !v.selectedFolderId && !v.selectedCollectionId;
    for (int i = 0; i < vaultCategories().size(); ++i) {
        const VaultCategory &c = vaultCategories()[i];
        if (!m_features.sshKeys && c.type == CipherType::sshKey) {
            // The gap keeps later categories at their own index for render().
            m_categoryRows.append(nullptr);
            continue;
        }
        std::optional<int> count;
        // Before loading, or where counts are switched off, the row is built without a number.
        if (loaded && m_features.counts)
            count = c.type ? v.countByType(*c.type) : v.decryptedCount();
        // A typed row looks at the type filter alone, so it is highlighted together with a folder
        // if the view carries both filters.
        const bool selected = c.type ? (v.typeFilter == c.type) : allSelected;
        auto *row = new SidebarRow(c.icon, vaultCategoryLabel(l, c.type), count, selected, {}, m_content);
        m_categoryRows.append(row);
        const std::optional<CipherType> type = c.type;
        addRow(row, QStringLiteral("category%1").arg(i).toLatin1().constData(), [this, type] {
            m_backend.setTypeFilter(type);
            // The row for all items also drops the folder filter. The typed rows leave it, so a
            // type can be narrowed within a folder.
            if (!type)
                m_backend.setFolderFilter(std::nullopt);
        });
    }

    // Where folders can be created, the heading stands even before the vault is loaded, with its
    // button disabled until then, so that it does not appear late and move the rows below.
    if (m_features.newFolder) {
        box->addWidget(divider(m_content));
        auto *heading = new QWidget(m_content);
        auto *headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(0, 0, 8, 0);
        headingRow->addWidget(sectionLabel(l.vaultFolders(), heading), 1);
        auto *newFolder = new QToolButton(heading);
        newFolder->setObjectName(QStringLiteral("newFolder"));
        newFolder->setAutoRaise(true);
        newFolder->setIcon(SvgIcon::icon(QStringLiteral("plus"), s.onSurfaceVariant, 16));
        newFolder->setToolTip(l.vaultNewFolder());
        newFolder->setAccessibleName(l.vaultNewFolder());
        newFolder->setEnabled(loaded);
        connect(newFolder, &QToolButton::clicked, this, &VaultSidebar::newFolderRequested);
        headingRow->addWidget(newFolder);
        box->addWidget(heading);
    }
    // Where folders can be created, the row for items without a folder appears even if no folder
    // exists yet. Elsewhere the whole section needs at least one folder.
    if (loaded && (m_features.newFolder || !v.folders.isEmpty())) {
        if (!m_features.newFolder) {
            box->addWidget(divider(m_content));
            box->addWidget(sectionLabel(l.vaultFolders(), m_content));
        }
        auto *noFolder = new SidebarRow(QStringLiteral("folder"), l.vaultNoFolder(), std::nullopt,
                                        v.selectedFolderId == QString(), {}, m_content);
        addRow(noFolder, "noFolderRow", [this] {
            clearSearch();
            m_backend.setFolderFilter(QString());
        });
        // Takes the worked-out highlight and not the bare filter, so the selected item's folder is
        // marked too. The collections below mark the filter alone.
        addTree(box, buildFolderTree(v.folders), 0, highlighted, false);
    }
    if (loaded && !v.collections.isEmpty()) {
        box->addWidget(divider(m_content));
        box->addWidget(sectionLabel(l.vaultCollections(), m_content));
        addTree(box, buildCollectionTree(v.collections), 0, v.selectedCollectionId, true);
    }
    if (loaded && !v.allTags.isEmpty()) {
        box->addWidget(divider(m_content));
        box->addWidget(sectionLabel(l.tagsLabel(), m_content));
        auto *chips = new QWidget(m_content);
        auto *flow = new FlowLayout(chips, 4);
        flow->setContentsMargins(12, 2, 12, 6);
        for (const QString &tag : v.allTags) {
            auto *chip = new QPushButton(tag, chips);
            chip->setObjectName(QStringLiteral("tag:") + tag);
            chip->setCheckable(true);
            chip->setChecked(v.selectedTags.contains(tag));
            chip->setProperty(AppTheme::kVariantProperty,
                              chip->isChecked() ? QStringLiteral("tonal") : QStringLiteral("outlined"));
            // A compact chip of one line, not a button of the full height.
            chip->setStyleSheet(QStringLiteral("min-height: 0; padding: 3px 10px; border-radius: 10px;"
                                               " font-size: 12px; font-weight: normal;"));
            flow->addWidget(chip);
            connect(chip, &QPushButton::clicked, this, [this, tag] {
                // Starts from the tags of the latest view at the time of the click, not those the
                // chip was built with. With A and B chosen, clicking B sends A alone, and clicking
                // C sends A, B and C.
                QSet<QString> tags = m_view.selectedTags;
                if (!tags.remove(tag))
                    tags.insert(tag);
                m_backend.setTagFilter(tags);
            });
        }
        box->addWidget(chips);
    }
    box->addWidget(divider(m_content));
    if (loaded && m_features.trash) {
        const int trashed = v.trashedCount();
        // The row is given no count of its own; the number goes into a coloured badge, and only
        // when it is above zero. The error colour marks the icon and label while the trash is
        // open.
        auto *trash = new SidebarRow(QStringLiteral("trash"), l.vaultTrash(), std::nullopt, v.showTrash,
                                     v.showTrash ? s.error : QColor(), m_content);
        if (trashed > 0) {
            auto *badge = new QLabel(QString::number(trashed), trash);
            badge->setObjectName(QStringLiteral("trashBadge"));
            m_trashBadge = badge;
            badge->setAlignment(Qt::AlignCenter);
            badge->setMinimumWidth(20);
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 6px; font-size: 11px;")
                                     .arg(s.error.name(), s.onError.name()));
            // The cast relies on the SidebarRow constructor installing a QHBoxLayout; a different
            // layout there would make it invalid.
            static_cast<QHBoxLayout *>(trash->layout())->addWidget(badge);
        }
        // The same row opens and closes the trash, judged by the view at the time of the click.
        addRow(trash, "trashRow", [this] { m_backend.setShowTrash(!m_view.showTrash); });
        box->addWidget(divider(m_content));
    }
    // With this feature the owner is asked to lock through a signal. Otherwise the place is taken
    // by the auto-lock setting and the logout, both behind a dialog.
    if (m_features.lockRow) {
        addRow(new SidebarRow(QStringLiteral("lock"), l.standaloneLockVault(), std::nullopt, false, {}, m_content),
               "lockRow", [this] { emit lockRequested(); });
    } else {
        addRow(new SidebarRow(QStringLiteral("lock"), l.vaultAutoLockSetting(), std::nullopt, false, {}, m_content),
               "autoLockRow", [this] { showAutoLockDialog(); });
        addRow(new SidebarRow(QStringLiteral("logout"), l.vaultLogout(), std::nullopt, false, s.error, m_content),
               "logoutRow", [this] { confirmLogout(); });
    }
    box->addStretch();
    if (!focusedRow.isEmpty()) {
        // A row that has gone, such as that of a deleted folder, is not found and the focus is not
        // set.
        if (auto *row = m_content->findChild<PressableRow *>(focusedRow))
            row->setFocus(Qt::OtherFocusReason);
    }
}

// Puts the tree into one flat column, depth first: an open node is followed at once by the rows of
// its children, one level deeper, and a closed node's children get no rows at all. Folders and
// collections both use it, told apart by the last argument.
void VaultSidebar::addTree(QVBoxLayout *layout, const QList<FolderNode> &nodes, int depth,
                           const std::optional<QString> &selectedId, bool collections)
{
    for (const FolderNode &node : nodes) {
        const bool expanded = m_expanded.contains(node.path);
        // The id is tested first because two unset optionals compare equal: with nothing selected,
        // each node without an id would otherwise be highlighted.
        const bool selected = node.id && node.id == selectedId;
        auto *row = new FolderTreeRow(node, depth, expanded, selected, m_content);
        row->setMenuOffered(m_features.folderMenus);
        // The prefix keeps a folder and a collection with the same path apart when the focus is
        // restored.
        row->setObjectName((collections ? QStringLiteral("collection:") : QStringLiteral("folder:")) + node.path);
        // Queued because toggle() rebuilds the rows, and that should wait until the row's own
        // press handling has returned.
        connect(row, &FolderTreeRow::toggled, this, &VaultSidebar::toggle, Qt::QueuedConnection);
        connect(row, &FolderTreeRow::selected, this, [this, collections](const QString &id) {
            // A collection leaves the search text as it is; a folder clears it.
            if (collections) {
                m_backend.setCollectionFilter(id);
            } else {
                clearSearch();
                m_backend.setFolderFilter(id);
            }
        });
        connect(row, &FolderTreeRow::renameRequested, this, &VaultSidebar::renameFolder);
        connect(row, &FolderTreeRow::deleteRequested, this, &VaultSidebar::deleteNode);
        layout->addWidget(row);
        if (expanded && !node.children.isEmpty())
            addTree(layout, node.children, depth + 1, selectedId, collections);
    }
}

void VaultSidebar::renameFolder(const FolderNode &node)
{
    if (!node.id)
        return;
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // The node may belong to a row that a rebuild deletes while the dialog is open, so the id is
    // copied.
    const QString id = *node.id;
    // The dialog is given the full path, not just the last part shown in the row.
    SmallDialogs::askText(this, l.folderRename(), l.vaultFieldName(), node.path, l.commonCancel(),
                          QStringLiteral("OK"), [self, id](const QString &name) {
                              if (!self)
                                  return;
                              // The lambda captures nothing and takes its values as parameters,
                              // because those are copied into the coroutine and last until it
                              // ends. Captures would live in the temporary lambda and be gone
                              // after the first suspension.
                              launchReported([](QPointer<VaultSidebar> self, QString id, QString name) -> QCoro::Task<> {
                                  try {
                                      co_await self->m_backend.renameFolder(id, name);
                                  } catch (...) {
                                      // The sidebar may have been deleted during the wait, so the
                                      // pointer is tested again before it serves as the message's
                                      // parent.
                                      if (self)
                                          SnackBar::show(self, failureText(texts(self), std::current_exception()), true);
                                  }
                              }(self, id, name), QStringLiteral("rename folder"));
                          });
}

void VaultSidebar::deleteNode(const FolderNode &node)
{
    if (!node.id)
        return;
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // The whole node is copied, since a collection needs its organisation id as well as its own id
    // once the answer comes.
    const FolderNode copy = node;
    SmallDialogs::confirm(this, l.folderDelete(), l.folderDeleteConfirm(node.path), l.commonCancel(),
                          l.folderDelete(), true, [self, copy] {
                              if (!self)
                                  return;
                              launchReported([](QPointer<VaultSidebar> self, FolderNode node) -> QCoro::Task<> {
                                  try {
                                      // The organisation id decides between a collection and a
                                      // folder; both ids are read from the coroutine's own copy.
                                      if (node.organizationId)
                                          co_await self->m_backend.deleteCollection(*node.organizationId, *node.id);
                                      else
                                          co_await self->m_backend.deleteFolder(*node.id);
                                  } catch (...) {
                                      if (self)
                                          SnackBar::show(self, failureText(texts(self), std::current_exception()), true);
                                  }
                              }(self, copy), QStringLiteral("delete folder"));
                          });
}

// The order must match the labels in showAutoLockDialog(), since the chosen row is used as an
// index: row 3 is 15 minutes and row 0, without a value, is never.
const QList<std::optional<int>> &VaultSidebar::autoLockChoices()
{
    static const QList<std::optional<int>> minutes{std::nullopt, 1, 5, 15, 30, 60};
    return minutes;
}

void VaultSidebar::showAutoLockDialog()
{
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    SmallDialogs::choose(this, l.vaultAutoLockSetting(),
                         {{{}, l.vaultAutoLockNever()},
                          {{}, l.vaultAutoLock1min()},
                          {{}, l.vaultAutoLock5min()},
                          {{}, l.vaultAutoLock15min()},
                          {{}, l.vaultAutoLock30min()},
                          {{}, l.vaultAutoLock60min()}},
                         [self](int index, QDialog *dialog) {
                             if (self)
                                 launchReported(self->saveAutoLock(autoLockChoices().at(index), dialog),
                                                QStringLiteral("auto-lock setting"));
                         },
                         false);
}

// Closes the dialog only after the setting is stored. If storing throws, the timer is not reset
// and the dialog is not accepted.
QCoro::Task<> VaultSidebar::saveAutoLock(std::optional<int> minutes, QPointer<QDialog> dialog)
{
    // Copied before the wait so that nothing after it goes through the sidebar, which may be gone
    // by then.
    ProviderContainer *container = &m_container;
    co_await container->read(secureStorageProvider).saveAutoLockMinutes(minutes);
    // Comes after the save, so the timer is not restarted before the new setting is stored.
    container->read(lockNotifierProvider.notifier).resetTimer();
    if (dialog)
        dialog->accept();
}

void VaultSidebar::confirmLogout()
{
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    SmallDialogs::confirm(this, l.vaultLogoutConfirmTitle(), l.vaultLogoutConfirmMessage(), l.commonCancel(),
                          l.vaultLogout(), true, [self] {
                              // Logging out is left undone if the sidebar has gone before the
                              // answer.
                              if (self)
                                  self->m_backend.logout();
                          });
}

void VaultSidebar::showNewItemDialog()
{
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // The answer is judged by the vault as it was when the dialog opened, even if a newer view
    // arrives meanwhile.
    const VaultPageView view = m_view;
    // The SSH key entry has to stay last: without that feature mid() keeps the first four choices
    // and so cuts off just this one.
    SmallDialogs::choose(this, l.vaultSelectType(),
                         QList<SmallDialogs::Choice>{{QStringLiteral("key"), l.vaultLogins()},
                          {QStringLiteral("note"), l.vaultNotes()},
                          {QStringLiteral("card"), l.vaultCards()},
                          {QStringLiteral("person"), l.vaultIdentities()},
                          {QStringLiteral("terminal"), l.vaultSshKeys()}}
                             .mid(0, m_features.sshKeys ? 5 : 4),
                         [self, view](int index, QDialog *) {
                             if (!self)
                                 return;
                             // A profile that lists folders starts the item in the first of them by name.
                             std::optional<QString> folderId;
                             // Unless the vault is loaded and the active profile lists folders,
                             // the item starts without a suggested folder.
                             if (view.isLoaded() && view.hasActiveProfile && !view.activeProfileFolderIds.isEmpty()) {
                                 QList<VaultFolder> candidates;
                                 // Going through the view's folders skips listed ids that have no
                                 // folder there. If none is left, no folder is suggested.
                                 for (const VaultFolder &f : view.folders) {
                                     if (view.activeProfileFolderIds.contains(f.id))
                                         candidates.append(f);
                                 }
                                 // With "Work" and "Home" both listed, "Home" is taken. Names are
                                 // compared by character code, so capitals come before small
                                 // letters, and equal names keep the order of the view.
                                 std::stable_sort(candidates.begin(), candidates.end(),
                                                  [](const VaultFolder &a, const VaultFolder &b) { return a.name < b.name; });
                                 if (!candidates.isEmpty())
                                     folderId = candidates.first().id;
                             }
                             emit self->newItemRequested(CipherType(index), folderId);
                         });
}
