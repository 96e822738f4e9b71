/*
 * Shows the local vault with filters, a searchable list and one item's details, side by side or,
 * on a small width, as separate pages. The layout listens to the vault notifier and hands each
 * state to the render() of its panes; taps, searches and changes go back to the notifier, whose
 * next state redraws the panes. The panes keep copies of what they last drew, since states come
 * and go. Crossing the width limit deletes the whole layout and builds the other kind.
 */
#include "features/standalone/presentation/standalone_vault_page.h"

#include "core/l10n/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/presentation/standalone_item_editor.h"
#include "features/standalone/presentation/standalone_vault_dialogs.h"
#include "features/standalone/presentation/standalone_vault_menu.h"
#include "features/vault/presentation/detail/detail_header.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "platform/clipboard/clipboard.h"
#include "platform/debug_log.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both panes have a fixed width in the wide layout: with two dividers of one pixel they take 220 +
// 1 + 320 + 1 = 542 pixels, and the detail gets the rest.
constexpr int kSidebarWidth = 220;
constexpr int kListWidth = 320;
// How near to the end of the list, in pixels, the next page is asked for; 400 is about seven rows
// of 56.
constexpr int kLoadMoreDistance = 400;

// Null when the widget has no localization scope, so callers test the result before using it. The
// shared pointer keeps the texts alive while a caller waits in a modal dialog.
std::shared_ptr<const AppLocalizations> localizationsOf(const QWidget *widget)
{
    const LocalizationScope *scope = LocalizationScope::find(widget);
    return scope ? scope->localizations() : nullptr;
}

// The result points into the given state and is null unless that state is the loaded one. It must
// not be kept longer than the state itself.
const StandaloneVaultLoaded *loadedOf(const StandaloneVaultState &state)
{
    return std::get_if<StandaloneVaultLoaded>(&state);
}

StandaloneVaultNotifier &vaultOf(ProviderContainer &container)
{
    return container.read(standaloneVaultNotifierProvider.notifier);
}

// A failed write is reported like any unhandled error; the state keeps its previous content.
QCoro::Task<> reportFailure(QCoro::Task<> task, QString what)
{
    // The coroutine owns the task it awaits. QCoro starts a coroutine at once and lets it finish
    // without its Task object, so the signal handlers can simply drop the returned task.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[StandaloneVaultPage] %1 failed: %2").arg(what, QString::fromUtf8(e.what())));
    }
}

QFrame *divider(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setObjectName(QStringLiteral("divider"));
    // setFixedSize() sets the minimum as well as the maximum. The minimum along the line is put
    // back to 0 below, or the line would force its parent to QWIDGETSIZE_MAX; across the line the
    // size stays at one pixel.
    line->setFixedSize(orientation == Qt::Horizontal ? QSize(QWIDGETSIZE_MAX, 1) : QSize(1, QWIDGETSIZE_MAX));
    if (orientation == Qt::Horizontal)
        line->setMinimumWidth(0);
    else
        line->setMinimumHeight(0);
    return line;
}

// The button comes without a parent; the layout it is added to takes it over.
QToolButton *iconButton(const QString &glyph, const QColor &color, const char *objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgIcon::icon(glyph, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    return button;
}

QLabel *mutedLabel(const QString &objectName = {})
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setProperty(AppTheme::kRoleProperty, "muted");
    return label;
}

QString typeGlyph(CipherType type)
{
    // There is no default case, so a compiler can warn when a new type lacks a glyph. The return
    // after the switch serves values outside the enum, such as a number cast to CipherType.
    switch (type) {
    case CipherType::login: return QStringLiteral("key");
    case CipherType::secureNote: return QStringLiteral("note");
    case CipherType::card: return QStringLiteral("card");
    case CipherType::identity: return QStringLiteral("person");
    case CipherType::sshKey: return QStringLiteral("terminal");
    }
    return QStringLiteral("key");
}


// ---- list model --------------------------------------------------------------------------

// The filtered items of the loaded state. Pages appended at the end become inserted rows;
// any other change replaces the rows.
class ItemListModel : public QAbstractListModel
{
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, FavoriteRole, TypeRole };

    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_items.size(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const VaultItem &item = m_items.at(index.row());
        switch (role) {
        case Qt::DisplayRole: return item.name;
        case IdRole: return item.id;
        // Empty for every item without a login username; the row delegate then centres the name
        // instead of leaving room for a second line.
        case SubtitleRole: return item.login && item.login->username ? *item.login->username : QString();
        case FavoriteRole: return item.favorite;
        // Passed as an int because QVariant holds it without registering the enum; the delegate
        // casts it back.
        case TypeRole: return int(item.type);
        default: return {};
        }
    }
    // Picks the smallest change that explains the new list, because a reset makes the view drop
    // its selection and scroll position. Equal lists do nothing, a longer list that begins with
    // the old rows inserts the rest, the same ids in the same order only refresh their contents,
    // and the remaining cases reset.
    void setItems(const QList<VaultItem> &items)
    {
        if (items == m_items)
            return;
        if (items.size() > m_items.size() && std::equal(m_items.begin(), m_items.end(), items.begin())) {
            // Going from 50 to 120 rows inserts rows 50 to 119. An empty model also comes this
            // way, with rows 0 to size - 1. The row numbers have to be announced before m_items
            // changes.
            beginInsertRows({}, m_items.size(), items.size() - 1);
            m_items = items;
            endInsertRows();
            return;
        }
        if (items.size() == m_items.size()) {
            // Same rows in the same order: only their contents changed (favourite, rename).
            bool sameIds = true;
            for (int i = 0; i < items.size() && sameIds; ++i)
                sameIds = items.at(i).id == m_items.at(i).id;
            if (sameIds) {
                m_items = items;
                if (!items.isEmpty())
                    Q_EMIT dataChanged(index(0), index(items.size() - 1));
                return;
            }
        }
        // Removed, reordered or filtered rows end here. The view loses its selection, which
        // ItemList::render() sets again afterwards.
        beginResetModel();
        m_items = items;
        endResetModel();
    }
    // Gives -1 both for no id and for an id that is not among the rows, so that a selected item
    // hidden by a filter leaves the list without a selection.
    int rowOf(const std::optional<QString> &id) const
    {
        if (!id)
            return -1;
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id == *id)
                return i;
        }
        return -1;
    }

private:
    QList<VaultItem> m_items;
};

// One row: type tile, name with the username under it, a star for favourites.
class ItemRowDelegate : public QStyledItemDelegate
{
public:
    // The view is the delegate's parent and therefore deletes it, as setItemDelegate() takes no
    // ownership. It also supplies the theme and the pixel ratio for painting.
    explicit ItemRowDelegate(QWidget *view) : QStyledItemDelegate(view), m_view(view) {}

    // The height does not depend on the content, which is what allows the view to treat all rows
    // as equally tall.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {kListWidth, 56}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ColorScheme scheme = AppTheme::scheme(m_view);
        // The painter is shared with the view, so pen, brush, font and hints are put back at the
        // end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_Selected) {
            QColor highlight = scheme.secondaryContainer;
            highlight.setAlphaF(0.5);
            p->fillRect(r, highlight);
        }
        // In a row of 56 the tile of 36 starts 10 pixels below the top.
        const QRect tile(r.left() + 12, r.top() + (r.height() - 36) / 2, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(scheme.surfaceContainerHigh);
        p->drawRoundedRect(tile, 8, 8);
        const auto type = CipherType(index.data(ItemListModel::TypeRole).toInt());
        // QRect::center() rounds down: for 36 pixels it lies 17 from the left edge. 17 - 10 + 1 =
        // 8 leaves the same margin of 8 on both sides of the icon of 20.
        p->drawPixmap(tile.center() - QPoint(10, 10) + QPoint(1, 1),
                      SvgIcon::pixmap(typeGlyph(type), scheme.onSurfaceVariant, 20, m_view->devicePixelRatioF()));

        const bool favorite = index.data(ItemListModel::FavoriteRole).toBool();
        const int textLeft = tile.right() + 12;
        // Keeps the text clear of the star, which is drawn from 28 pixels before the right edge.
        // In a row 320 wide the text starts at 59 and has 224 pixels with a star, 248 without.
        const int textRight = r.right() - (favorite ? 36 : 12);
        const QString subtitle = index.data(ItemListModel::SubtitleRole).toString();
        QFont nameFont = option.font;
        p->setFont(nameFont);
        p->setPen(scheme.onSurface);
        const QFontMetrics fm(nameFont);
        // A name alone is centred: a font height of 16 puts it 20 pixels below the top of the row.
        // With a username it moves up to 9, and the username follows 3 pixels under it.
        const int nameY = subtitle.isEmpty() ? r.top() + (r.height() - fm.height()) / 2 : r.top() + 9;
        const QRect nameRect(textLeft, nameY, textRight - textLeft, fm.height());
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                    fm.elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
        if (!subtitle.isEmpty()) {
            QFont small = option.font;
            small.setPointSizeF(small.pointSizeF() * 0.9);
            p->setFont(small);
            p->setPen(scheme.onSurfaceVariant);
            const QFontMetrics sm(small);
            const QRect subRect(textLeft, nameRect.bottom() + 3, nameRect.width(), sm.height());
            p->drawText(subRect, Qt::AlignVCenter | Qt::AlignLeft, sm.elidedText(subtitle, Qt::ElideRight, subRect.width()));
        }
        if (favorite)
            p->drawPixmap(r.right() - 28, r.top() + (r.height() - 16) / 2,
                          SvgIcon::pixmap(QStringLiteral("star"), scheme.primary, 16, m_view->devicePixelRatioF()));
        p->restore();
    }

private:
    QWidget *m_view;
};

// ---- sidebar -----------------------------------------------------------------------------

class Sidebar : public QWidget
{
public:
    // With a header, as in the wide layout, the title and the buttons for a new item, the menu and
    // the settings are part of the sidebar. Without one, the narrow layout's app bar has them and
    // the three header pointers stay null, which render() checks.
    Sidebar(ProviderContainer &container, bool withHeader, StandaloneVaultPage *page)
        : m_container(container), m_page(page)
    {
        setObjectName(QStringLiteral("sidebar"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        if (withHeader) {
            auto *header = new QWidget;
            header->setFixedHeight(56);
            auto *row = new QHBoxLayout(header);
            row->setContentsMargins(16, 0, 8, 0);
            m_title = new ElidedLabel;
            m_title->setObjectName(QStringLiteral("sidebarTitle"));
            QFont bold = m_title->font();
            bold.setBold(true);
            m_title->setFont(bold);
            row->addWidget(m_title, 1);
            const QColor icon = AppTheme::scheme(this).onSurfaceVariant;
            m_newItem = iconButton(QStringLiteral("plus"), icon, "newItemButton");
            m_settings = iconButton(QStringLiteral("settings"), icon, "settingsButton");
            row->addWidget(m_newItem);
            row->addWidget(standaloneVaultMenuButton(m_container, this));
            row->addWidget(m_settings);
            outer->addWidget(header);
            outer->addWidget(divider(Qt::Horizontal));
            connect(m_newItem, &QToolButton::clicked, this, [this] { startNewItem(this, m_container); });
            // A signal connected to a signal: the page emits settingsRequested itself, and the
            // sidebar takes no part in what follows.
            connect(m_settings, &QToolButton::clicked, m_page, &StandaloneVaultPage::settingsRequested);
        }
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        m_entries = new QVBoxLayout(content);
        m_entries->setContentsMargins(8, 8, 8, 8);
        m_entries->setSpacing(2);
        scroll->setWidget(content);
        outer->addWidget(scroll, 1);
        outer->addWidget(divider(Qt::Horizontal));
        m_lock = new QPushButton;
        m_lock->setObjectName(QStringLiteral("lockButton"));
        m_lock->setProperty(AppTheme::kVariantProperty, "text");
        m_lock->setIcon(SvgIcon::icon(QStringLiteral("lock"), AppTheme::scheme(this).onSurfaceVariant, 18));
        outer->addWidget(m_lock);
        connect(m_lock, &QPushButton::clicked, this, [this] { vaultOf(m_container).lock(); });
        // A change of language draws the entries again from the last state, as their texts are set
        // only while they are built.
        bindLocalizations(this, [this](const AppLocalizations &) { render(m_state); });
    }

    // Static, because the narrow layout starts it from its own app bar without going through its
    // drawer. `parent` holds the type dialog and leads to the page for the editor.
    static void startNewItem(QWidget *parent, ProviderContainer &container);

    void render(const StandaloneVaultState &state)
    {
        // Stored before the texts are looked up: if the sidebar has none yet, this state is not
        // lost but drawn by the localization binding later.
        m_state = state;
        const auto l = localizationsOf(this);
        if (!l)
            return;
        const StandaloneVaultLoaded *loaded = loadedOf(state);
        if (m_title)
            m_title->setFullText(l->standaloneVaultTitle());
        if (m_newItem)
            m_newItem->setEnabled(loaded);
        if (m_settings)
            m_settings->setToolTip(l->settingsTitle());
        m_lock->setText(l->standaloneLockVault());

        // takeAt() hands over just the layout item, so the widget is removed separately; the
        // stretch at the end has none. The widgets go through deleteLater() because a click on an
        // entry can change the state and lead back here while that button is still emitting its
        // signal.
        while (QLayoutItem *old = m_entries->takeAt(0)) {
            if (old->widget())
                old->widget()->deleteLater();
            delete old;
        }
        const std::optional<CipherType> type = loaded ? loaded->filterType : std::nullopt;
        const std::optional<QString> folder = loaded ? loaded->filterFolderId : std::nullopt;
        // Marked only when neither filter is set, so its tap has to clear both. It is also marked
        // while no vault is loaded, since both filters then count as unset.
        addEntry(l->vaultAll(), QStringLiteral("shield"), !type && !folder, "entryAll", [this] {
            vaultOf(m_container).setFilterType(std::nullopt);
            vaultOf(m_container).setFilterFolder(std::nullopt);
        });
        addSection(l->vaultCategories(), nullptr);
        const std::pair<CipherType, QString> types[] = {{CipherType::login, l->vaultLogins()},
                                                       {CipherType::secureNote, l->vaultNotes()},
                                                       {CipherType::card, l->vaultCards()},
                                                       {CipherType::identity, l->vaultIdentities()}};
        for (const auto &[entryType, text] : types) {
            const CipherType t = entryType;
            // An empty filter never equals a type, so without a type filter none of these entries
            // is marked.
            addEntry(text, typeGlyph(t), type == t, "entryType",
                     [this, t] { vaultOf(m_container).setFilterType(t); });
        }
        m_entries->addWidget(divider(Qt::Horizontal));
        auto *newFolder = iconButton(QStringLiteral("plus"), AppTheme::scheme(this).onSurfaceVariant, "newFolderButton");
        newFolder->setToolTip(l->vaultNewFolder());
        newFolder->setEnabled(loaded);
        connect(newFolder, &QToolButton::clicked, this, [this] { createFolder(); });
        addSection(l->vaultFolders(), newFolder);
        if (loaded) {
            // Items without a folder are filtered by the reserved id kStandaloneNoFolder, which is
            // compared and set like the id of a real folder.
            addEntry(l->vaultNoFolder(), QStringLiteral("folder"), folder == kStandaloneNoFolder, "entryNoFolder",
                     [this] { vaultOf(m_container).setFilterFolder(kStandaloneNoFolder); });
            for (const VaultFolder &f : loaded->folders) {
                // The handler runs long after this loop and the state it walks through, so it
                // keeps a copy of the id.
                const QString id = f.id;
                addEntry(f.name, QStringLiteral("folder"), folder == id, "entryFolder",
                         [this, id] { vaultOf(m_container).setFilterFolder(id); });
            }
        }
        // Pushes the entries to the top. It was taken out with the old entries and has to be added
        // on each pass.
        m_entries->addStretch();
    }

private:
    // The selected look is decided once, when the button is built; a new filter shows because
    // render() replaces all the entries.
    void addEntry(const QString &text, const QString &glyph, bool selected, const char *name,
                  std::function<void()> onTap)
    {
        auto *button = new QPushButton(text);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setProperty(AppTheme::kVariantProperty, selected ? "tonal" : "text");
        const ColorScheme scheme = AppTheme::scheme(this);
        button->setIcon(SvgIcon::icon(glyph, selected ? scheme.primary : scheme.onSurfaceVariant, 18));
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px;"));
        connect(button, &QPushButton::clicked, this, [button, onTap = std::move(onTap)] {
            onTap();
            Q_UNUSED(button);
        });
        m_entries->addWidget(button);
    }
    // `trailing` may be null; otherwise the row takes it over and it is deleted together with the
    // row.
    void addSection(const QString &text, QWidget *trailing)
    {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 0, 2);
        QLabel *label = mutedLabel(QStringLiteral("sectionLabel"));
        label->setText(text);
        layout->addWidget(label, 1);
        if (trailing)
            layout->addWidget(trailing);
        m_entries->addWidget(row);
    }
    void createFolder();

    ProviderContainer &m_container;
    StandaloneVaultPage *m_page;
    ElidedLabel *m_title = nullptr;
    QToolButton *m_newItem = nullptr;
    QToolButton *m_settings = nullptr;
    QVBoxLayout *m_entries;
    QPushButton *m_lock;
    // Gives the localization binding something to draw before the first state has arrived.
    StandaloneVaultState m_state = StandaloneVaultLocked{};
};

void Sidebar::createFolder()
{
    const auto l = localizationsOf(this);
    // Asked of the container and not of m_state, so that the test uses the notifier's present
    // state.
    if (!l || !loadedOf(m_container.read(standaloneVaultNotifierProvider)))
        return;
    const std::optional<QString> name = askFolderName(this, *l);
    // A blank name arrives here as an empty string and is dropped like a cancelled dialog.
    if (name && !name->isEmpty())
        reportFailure(vaultOf(m_container).createFolder(*name), QStringLiteral("createFolder"));
}

void Sidebar::startNewItem(QWidget *parent, ProviderContainer &container)
{
    const auto l = localizationsOf(parent);
    if (!l || !loadedOf(container.read(standaloneVaultNotifierProvider)))
        return;
    const std::optional<CipherType> type = askItemType(parent, *l);
    if (!type)
        return;
    // Nothing is stored yet: the blank item exists only in the editor until its save action passes
    // it to the notifier.
    VaultItem item = VaultEditPage::blankItem(*type, std::nullopt, QDateTime::currentDateTime());
    openStandaloneItemEditor(parent, container, item);
}

// ---- detail ------------------------------------------------------------------------------

// One labelled value with copy, and an eye for hidden values.
class CopyField : public QWidget
{
public:
    // `revealed` is the state that the owner remembers from an earlier build of the field, and
    // `onReveal` tells it of each change, because the field itself is thrown away whenever the
    // details are rebuilt. `onReveal` is called only for hidden values and must not be empty for
    // them.
    CopyField(ProviderContainer &container, const QString &label, const QString &value, bool hidden, bool revealed,
              std::function<void(bool)> onReveal)
        : m_container(container), m_value(value), m_hidden(hidden), m_revealed(revealed)
    {
        setObjectName(QStringLiteral("copyField"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(2);
        QLabel *caption = mutedLabel(QStringLiteral("fieldLabel"));
        caption->setText(label);
        column->addWidget(caption);
        auto *row = new QHBoxLayout;
        m_text = new QLabel;
        m_text->setObjectName(QStringLiteral("fieldValue"));
        m_text->setTextInteractionFlags(Qt::NoTextInteraction);
        // Lets the label become narrower than its text; otherwise a long value would widen the
        // whole detail pane instead of being cut with an ellipsis.
        m_text->setMinimumWidth(1);
        row->addWidget(m_text, 1);
        const QColor icon = AppTheme::scheme(this).onSurfaceVariant;
        if (hidden) {
            m_eye = iconButton(QStringLiteral("eye"), icon, "revealButton");
            row->addWidget(m_eye);
            connect(m_eye, &QToolButton::clicked, this, [this, onReveal = std::move(onReveal)] {
                m_revealed = !m_revealed;
                onReveal(m_revealed);
                refresh();
            });
        }
        auto *copy = iconButton(QStringLiteral("copy"), icon, "copyButton");
        row->addWidget(copy);
        column->addLayout(row);
        connect(copy, &QToolButton::clicked, this, [this] {
            // Copies the full value, whatever the label shows: a masked or shortened text never
            // reaches the clipboard. Hidden values are marked as secret for the clipboard, even
            // while they are revealed.
            m_container.read(clipboardProvider)
                .setText(m_value, m_hidden ? Clipboard::Content::Secret : Clipboard::Content::Plain);
            if (const auto l = localizationsOf(this))
                SnackBar::show(this, l->vaultCopied(), false, 2000);
        });
        // The label has not been laid out yet, so this first cut is provisional; resizeEvent()
        // repeats it with the real width.
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        refresh();
    }

private:
    void refresh()
    {
        const QString shown = m_hidden && !m_revealed ? standaloneMaskedValue(m_value) : m_value;
        // The floor of 40 pixels keeps a beginning of the text before the layout has given the
        // label a useful width.
        m_text->setText(m_text->fontMetrics().elidedText(shown, Qt::ElideRight, qMax(40, m_text->width())));
        // The text before it was cut to the label's width. For a hidden value it is the mask until
        // the eye is pressed, not the value.
        m_text->setProperty("fullText", shown);
        if (m_eye)
            m_eye->setIcon(SvgIcon::icon(m_revealed ? QStringLiteral("eye-off") : QStringLiteral("eye"),
                                         AppTheme::scheme(this).onSurfaceVariant, 20));
    }

    ProviderContainer &m_container;
    QString m_value;
    bool m_hidden;
    bool m_revealed;
    QLabel *m_text;
    QToolButton *m_eye = nullptr;
};

// Shows one item in a scrolling column that is built anew whenever the item or the language
// changes. It writes through the notifier and does not alter its own copy; the change shows once
// the owner passes the stored item to setItem().
class ItemDetail : public QScrollArea
{
public:
    ItemDetail(ProviderContainer &container, std::function<void()> afterDelete)
        : m_container(container), m_afterDelete(std::move(afterDelete))
    {
        setObjectName(QStringLiteral("itemDetail"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        bindLocalizations(this, [this](const AppLocalizations &) {
            if (m_item)
                rebuild();
        });
    }

    // Called for every state, also when only the search or another part changed, so an equal item
    // returns early and the existing widgets stay. For a changed copy of the same item the
    // revealed fields remain revealed; another item starts with all of them masked.
    void setItem(const VaultItem &item)
    {
        if (!m_item || m_item->id != item.id)
            m_revealed.clear();
        else if (*m_item == item)
            return;
        m_item = item;
        rebuild();
    }

private:
    // Does nothing until there are both an item and texts. The item is kept by then, so the
    // localization binding can build the column later.
    void rebuild()
    {
        const auto l = localizationsOf(this);
        if (!l || !m_item)
            return;
        // The button handlers below take copies of this item, so they do not depend on m_item,
        // which a later state may replace.
        const VaultItem item = *m_item;
        const ColorScheme scheme = AppTheme::scheme(this);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(4);

        auto *header = new QHBoxLayout;
        auto *name = new QLabel(item.name);
        name->setObjectName(QStringLiteral("detailName"));
        name->setFont(AppTheme::headlineFont(22));
        name->setWordWrap(true);
        header->addWidget(name, 1);
        auto *favorite = iconButton(QStringLiteral("star"), item.favorite ? scheme.primary : scheme.onSurfaceVariant,
                                    "favoriteButton");
        favorite->setCheckable(true);
        favorite->setChecked(item.favorite);
        auto *edit = iconButton(QStringLiteral("note"), scheme.onSurfaceVariant, "editButton");
        auto *remove = iconButton(QStringLiteral("trash"), scheme.error, "deleteButton");
        header->addWidget(favorite);
        header->addWidget(edit);
        header->addWidget(remove);
        column->addLayout(header);
        QLabel *type = mutedLabel(QStringLiteral("detailType"));
        type->setText(DetailHeader::typeLabel(item.type, *l));
        column->addWidget(type);
        column->addWidget(divider(Qt::Horizontal));

        int row = 0;
        auto add = [&](const QString &label, const std::optional<QString> &value, bool hidden = false) {
            if (!value)
                return;
            // Numbers only the values that exist. With a username the password is field 1, without
            // one it is field 0; the same number is the key in m_revealed.
            const int index = row++;
            const bool revealed = m_revealed.contains(index);
            column->addWidget(new CopyField(m_container, label, *value, hidden, revealed, [this, index](bool on) {
                if (on)
                    m_revealed.insert(index);
                else
                    m_revealed.remove(index);
            }));
        };
        // Each branch needs the matching details besides the type. A secure note, an SSH key or an
        // item without its details shows just the name, the type and the notes.
        if (item.type == CipherType::login && item.login) {
            add(l->vaultFieldUsername(), item.login->username);
            add(l->vaultFieldPassword(), item.login->password, true);
            add(l->vaultFieldTotp(), item.login->totp);
            for (const QString &uri : item.login->uris)
                add(l->vaultFieldUris(), uri);
        } else if (item.type == CipherType::card && item.card) {
            const CardDetails &c = *item.card;
            add(l->vaultFieldCardNumber(), c.number);
            add(l->vaultFieldCardHolder(), c.cardholderName);
            add(l->vaultFieldCardBrand(), c.brand);
            // One known part is enough: "04" and "2027" give "04 / 2027", and a month alone gives
            // "04 / ".
            if (c.expMonth || c.expYear)
                add(l->vaultFieldCardExpiry(), c.expMonth.value_or(QString()) + QStringLiteral(" / ")
                                                   + c.expYear.value_or(QString()));
            add(l->vaultFieldCardCvv(), c.code);
        } else if (item.type == CipherType::identity && item.identity) {
            const IdentityDetails &i = *item.identity;
            add(l->vaultFieldFirstName(), i.firstName);
            add(l->vaultFieldLastName(), i.lastName);
            add(l->vaultFieldEmail(), i.email);
            add(l->vaultFieldPhone(), i.phone);
            add(l->vaultFieldCompany(), i.company);
            add(l->vaultFieldAddress(), i.address1);
            add(l->vaultFieldPassportNumber(), i.passportNumber);
            add(l->vaultFieldLicenseNumber(), i.licenseNumber);
        }
        // Unlike the fields above, notes that are present but empty are left out as well, label
        // included.
        if (item.notes && !item.notes->isEmpty()) {
            QLabel *notesLabel = mutedLabel(QStringLiteral("notesLabel"));
            notesLabel->setText(l->vaultFieldNotes());
            column->addSpacing(8);
            column->addWidget(notesLabel);
            auto *notes = new QLabel(*item.notes);
            notes->setObjectName(QStringLiteral("notes"));
            // Shows markup in the notes as typed, where QLabel would otherwise detect and render
            // rich text.
            notes->setTextFormat(Qt::PlainText);
            notes->setWordWrap(true);
            notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(notes);
        }
        column->addStretch();

        connect(favorite, &QToolButton::clicked, this, [this, item] {
            // Saves the whole item with one flag turned over. The star takes its colour from the
            // rebuild that follows the new state, not from this click.
            VaultItem flipped = item;
            flipped.favorite = !item.favorite;
            reportFailure(vaultOf(m_container).saveItem(flipped), QStringLiteral("favourite"));
        });
        connect(edit, &QToolButton::clicked, this, [this, item] {
            openStandaloneItemEditor(this, m_container, item);
        });
        connect(remove, &QToolButton::clicked, this, [this, item] { confirmDelete(item); });
        // The scroll area takes over the new column and deletes the previous one with all its
        // fields, which is why the revealed state is kept in m_revealed and not in the fields.
        setWidget(content);
    }

    void confirmDelete(const VaultItem &item)
    {
        const auto l = localizationsOf(this);
        if (!l)
            return;
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Delete item?"), item.name, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("deleteDialog"));
        box.addButton(l->commonCancel(), QMessageBox::RejectRole);
        QPushButton *yes = box.addButton(l->commonDelete(), QMessageBox::DestructiveRole);
        yes->setObjectName(QStringLiteral("confirmDeleteButton"));
        yes->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::scheme(this).error.name()));
        box.exec();
        // With custom buttons the number returned by exec() has no fixed meaning, so the clicked
        // button is compared instead. Escape and closing the box count as no.
        if (box.clickedButton() != yes)
            return;
        deleteItem(item.id);
    }

    // Takes the id by value, so that the coroutine has its own copy while it waits.
    QCoro::Task<> deleteItem(QString id)
    {
        // The details may be deleted during the wait, for example by a change of layout, so the
        // object is reached only through this pointer afterwards.
        QPointer<ItemDetail> self(this);
        ProviderContainer &container = m_container;
        try {
            co_await vaultOf(container).deleteItem(id);
        } catch (const std::exception &e) {
            debugLog(QStringLiteral("[StandaloneVaultPage] delete failed: %1").arg(QString::fromUtf8(e.what())));
            // A failed delete leaves the details open, as the callback below runs only after
            // success.
            co_return;
        }
        // The callback is empty in the wide layout, where the next state decides what the detail
        // panel shows.
        if (self && self->m_afterDelete)
            self->m_afterDelete();
    }

    ProviderContainer &m_container;
    std::function<void()> m_afterDelete;
    std::optional<VaultItem> m_item;
    // Field numbers as counted in rebuild(), not field names; they have a meaning only for the
    // item in m_item.
    QSet<int> m_revealed;
};

// ---- item list ---------------------------------------------------------------------------

class ItemList : public QWidget
{
public:
    explicit ItemList(ProviderContainer &container) : m_container(container)
    {
        setObjectName(QStringLiteral("itemList"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("searchField"));
        m_search->addAction(SvgIcon::icon(QStringLiteral("search"), AppTheme::scheme(this).onSurfaceVariant, 18),
                            QLineEdit::LeadingPosition);
        auto *searchBox = new QWidget;
        auto *searchRow = new QHBoxLayout(searchBox);
        searchRow->setContentsMargins(12, 12, 12, 8);
        searchRow->addWidget(m_search);
        column->addWidget(searchBox);

        // The order in which the pages are added further down fixes the indexes used in render():
        // 0 waiting, 1 empty, 2 the list.
        m_stack = new QStackedLayout;
        m_waiting = new QProgressBar;
        // Equal limits turn the bar into a busy indicator without a percentage.
        m_waiting->setRange(0, 0);
        m_waiting->setTextVisible(false);
        m_waiting->setMaximumWidth(120);
        auto *waitingBox = new QWidget;
        (new QVBoxLayout(waitingBox))->addWidget(m_waiting, 0, Qt::AlignCenter);
        m_empty = mutedLabel(QStringLiteral("emptyLabel"));
        m_empty->setAlignment(Qt::AlignCenter);
        auto *listBox = new QWidget;
        auto *listColumn = new QVBoxLayout(listBox);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        m_view = new QListView;
        m_view->setObjectName(QStringLiteral("itemView"));
        m_view->setFrameShape(QFrame::NoFrame);
        // The view does not own the model, which is a plain member of this widget.
        m_view->setModel(&m_model);
        m_view->setItemDelegate(new ItemRowDelegate(m_view));
        // Lets the view measure one row for all. This holds because the delegate returns the same
        // size for each row.
        m_view->setUniformItemSizes(true);
        // Makes the scroll bar count in pixels and not in rows, the unit that kLoadMoreDistance
        // relies on.
        m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
        m_view->setAttribute(Qt::WA_MacShowFocusRect, false);
        listColumn->addWidget(m_view, 1);
        m_more = new QProgressBar;
        m_more->setObjectName(QStringLiteral("loadingMore"));
        m_more->setRange(0, 0);
        m_more->setTextVisible(false);
        m_more->setFixedSize(20, 20);
        auto *moreBox = new QWidget;
        auto *moreRow = new QVBoxLayout(moreBox);
        moreRow->setContentsMargins(0, 16, 0, 16);
        moreRow->addWidget(m_more, 0, Qt::AlignCenter);
        // The box is hidden as a whole, since hiding the indicator alone would leave the margins
        // of 16 above and below it as a gap.
        m_moreBox = moreBox;
        listColumn->addWidget(moreBox);
        m_stack->addWidget(waitingBox);
        m_stack->addWidget(m_empty);
        m_stack->addWidget(listBox);
        column->addLayout(m_stack, 1);

        // Each change of the text goes to the notifier directly; there is no pause for typing
        // here.
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            reportFailure(vaultOf(m_container).setSearch(text), QStringLiteral("search"));
        });
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
        connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
            // The id is copied out first, because selecting can bring a new state whose rows
            // replace the ones that `index` refers to.
            const QString id = index.data(ItemListModel::IdRole).toString();
            vaultOf(m_container).selectItem(id);
            if (m_onTap)
                m_onTap(id);
        });
        bindLocalizations(this, [this](const AppLocalizations &l) {
            m_search->setPlaceholderText(l.vaultSearchHint());
            m_empty->setText(l.vaultEmpty());
        });
    }

    // Optional: without it a tap only selects the item in the notifier, which is enough where a
    // detail panel follows the selection.
    void setOnTap(std::function<void(const QString &)> onTap) { m_onTap = std::move(onTap); }

    void render(const StandaloneVaultState &state)
    {
        // A copy, because maybeLoadMore() looks at it on later scrolling, when the state passed
        // here may no longer exist.
        m_loaded = loadedOf(state) ? std::optional(*loadedOf(state)) : std::nullopt;
        if (!m_loaded) {
            m_stack->setCurrentIndex(0);
            return;
        }
        const QList<VaultItem> items = m_loaded->filteredItems();
        // Nothing found counts as empty only when no page is on its way; until then the list page
        // stays up with its busy indicator.
        if (items.isEmpty() && !m_loaded->isLoadingMore) {
            m_model.setItems({});
            m_stack->setCurrentIndex(1);
            return;
        }
        m_model.setItems(items);
        // Visible as long as further pages exist, not just during a load.
        m_moreBox->setVisible(m_loaded->hasMore || m_loaded->isLoadingMore);
        // Looked up after setItems(), since the rows may have moved and a reset clears the
        // selection. select() neither emits clicked() nor scrolls, so following the state does not
        // send a selection back to the notifier.
        const int row = m_model.rowOf(m_loaded->selectedItemId);
        if (row >= 0)
            m_view->selectionModel()->select(m_model.index(row), QItemSelectionModel::ClearAndSelect);
        else
            m_view->selectionModel()->clearSelection();
        m_stack->setCurrentIndex(2);
    }

private:
    void maybeLoadMore()
    {
        const QScrollBar *bar = m_view->verticalScrollBar();
        // With a maximum of 6000 the next page is asked for from 5600 on.
        if (bar->value() < bar->maximum() - kLoadMoreDistance)
            return;
        // Scrolling fires this many times near the end; the loading flag of the last rendered
        // state keeps a page from being asked for again while one is loading.
        if (m_loaded && m_loaded->hasMore && !m_loaded->isLoadingMore)
            reportFailure(vaultOf(m_container).loadMore(), QStringLiteral("loadMore"));
    }

    ProviderContainer &m_container;
    std::optional<StandaloneVaultLoaded> m_loaded;
    ItemListModel m_model;
    QLineEdit *m_search;
    QStackedLayout *m_stack;
    QProgressBar *m_waiting;
    QProgressBar *m_more;
    QWidget *m_moreBox;
    QLabel *m_empty;
    QListView *m_view;
    std::function<void(const QString &)> m_onTap;
};

// ---- layouts -----------------------------------------------------------------------------

class DetailPanel : public QWidget
{
public:
    explicit DetailPanel(ProviderContainer &container)
    {
        setObjectName(QStringLiteral("detailPanel"));
        m_stack = new QStackedLayout(this);
        m_none = mutedLabel(QStringLiteral("selectItemLabel"));
        m_none->setAlignment(Qt::AlignCenter);
        // No callback after a delete: render() returns to the hint as soon as the state has no
        // selected item.
        m_detail = new ItemDetail(container, nullptr);
        m_stack->addWidget(m_none);
        m_stack->addWidget(m_detail);
        bindLocalizations(this, [this](const AppLocalizations &l) { m_none->setText(l.vaultSelectItem()); });
    }
    void render(const StandaloneVaultState &state)
    {
        const StandaloneVaultLoaded *loaded = loadedOf(state);
        const std::optional<VaultItem> item = loaded ? loaded->selectedItem() : std::nullopt;
        // Without an item the old details stay in the hidden widget; only the visible page of the
        // stack changes.
        if (item)
            m_detail->setItem(*item);
        // The cast is needed because the two branches of the conditional are pointers to unrelated
        // widget classes.
        m_stack->setCurrentWidget(item ? static_cast<QWidget *>(m_detail) : m_none);
    }

private:
    QStackedLayout *m_stack;
    QLabel *m_none;
    ItemDetail *m_detail;
};

// Puts the three panes side by side and lets one subscription feed them, so that they are drawn
// from the same state in a fixed order.
class WideLayout : public QWidget
{
public:
    WideLayout(ProviderContainer &container, StandaloneVaultPage *page)
    {
        setObjectName(QStringLiteral("wideLayout"));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *sidebar = new Sidebar(container, true, page);
        sidebar->setFixedWidth(kSidebarWidth);
        auto *list = new ItemList(container);
        list->setFixedWidth(kListWidth);
        auto *detail = new DetailPanel(container);
        row->addWidget(sidebar);
        row->addWidget(divider(Qt::Vertical));
        row->addWidget(list);
        row->addWidget(divider(Qt::Vertical));
        row->addWidget(detail, 1);
        auto *body = new QWidget;
        body->setLayout(row);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new ThemedBackground(body));
        m_subscription = container.listen(
            standaloneVaultNotifierProvider,
            [sidebar, list, detail](const StandaloneVaultState &state) {
                sidebar->render(state);
                list->render(state);
                detail->render(state);
            },
            true);
    }

private:
    ProviderSubscription m_subscription;
};

// The narrow layout: the list under an app bar, the sidebar as a drawer over it, and the
// detail of a tapped item as a page of its own.
class NarrowLayout : public QWidget
{
public:
    // Page 0 of the stack is the list and page 1 the detail. Both follow the same state whether
    // visible or not, so switching between them needs no reload.
    NarrowLayout(ProviderContainer &container, StandaloneVaultPage *page) : m_container(container)
    {
        setObjectName(QStringLiteral("narrowLayout"));
        m_pages = new QStackedLayout(this);
        const QColor icon = AppTheme::scheme(this).onSurfaceVariant;

        auto *listPage = new QWidget;
        auto *listColumn = new QVBoxLayout(listPage);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        auto *appBar = new QFrame;
        appBar->setObjectName(QStringLiteral("appBar"));
        appBar->setProperty(AppTheme::kRoleProperty, "appbar");
        appBar->setFixedHeight(56);
        auto *bar = new QHBoxLayout(appBar);
        bar->setContentsMargins(8, 0, 8, 0);
        auto *menu = iconButton(QStringLiteral("folder"), icon, "drawerButton");
        m_title = new QLabel;
        m_title->setObjectName(QStringLiteral("appBarTitle"));
        m_title->setFont(AppTheme::titleFont());
        m_newItem = iconButton(QStringLiteral("plus"), icon, "newItemButton");
        auto *settings = iconButton(QStringLiteral("settings"), icon, "settingsButton");
        bar->addWidget(menu);
        bar->addWidget(m_title, 1);
        bar->addWidget(m_newItem);
        bar->addWidget(standaloneVaultMenuButton(container, appBar));
        bar->addWidget(settings);
        listColumn->addWidget(appBar);
        auto *body = new QWidget;
        auto *bodyRow = new QHBoxLayout(body);
        bodyRow->setContentsMargins(0, 0, 0, 0);
        bodyRow->setSpacing(0);
        // The drawer shares a row with the list: opening it narrows the list rather than covering
        // it. It is rendered while hidden too, and is therefore up to date when shown.
        m_drawer = new Sidebar(container, false, page);
        m_drawer->setFixedWidth(kSidebarWidth + 40);
        m_drawer->hide();
        m_list = new ItemList(container);
        bodyRow->addWidget(m_drawer);
        bodyRow->addWidget(m_list, 1);
        listColumn->addWidget(new ThemedBackground(body), 1);

        auto *detailPage = new QWidget;
        detailPage->setObjectName(QStringLiteral("narrowDetailPage"));
        auto *detailColumn = new QVBoxLayout(detailPage);
        detailColumn->setContentsMargins(0, 0, 0, 0);
        detailColumn->setSpacing(0);
        auto *detailBar = new QFrame;
        detailBar->setProperty(AppTheme::kRoleProperty, "appbar");
        detailBar->setFixedHeight(56);
        auto *detailBarRow = new QHBoxLayout(detailBar);
        detailBarRow->setContentsMargins(8, 0, 8, 0);
        auto *back = iconButton(QStringLiteral("arrow-left"), icon, "backButton");
        m_detailTitle = new QLabel;
        m_detailTitle->setObjectName(QStringLiteral("detailPageTitle"));
        m_detailTitle->setFont(AppTheme::titleFont());
        detailBarRow->addWidget(back);
        detailBarRow->addWidget(m_detailTitle, 1);
        detailColumn->addWidget(detailBar);
        // After a successful delete this returns to the list, because m_shown still holds the
        // deleted item and would stay on show.
        m_detail = new ItemDetail(container, [this] { m_pages->setCurrentIndex(0); });
        detailColumn->addWidget(m_detail, 1);

        m_pages->addWidget(listPage);
        m_pages->addWidget(detailPage);

        connect(menu, &QToolButton::clicked, this, [this] { m_drawer->setVisible(!m_drawer->isVisible()); });
        connect(m_newItem, &QToolButton::clicked, this, [this] { Sidebar::startNewItem(this, m_container); });
        connect(settings, &QToolButton::clicked, page, &StandaloneVaultPage::settingsRequested);
        connect(back, &QToolButton::clicked, this, [this] { m_pages->setCurrentIndex(0); });
        // Runs after the notifier has been told of the selection, and takes the item from the last
        // state received. Nothing opens if that state is not loaded.
        m_list->setOnTap([this](const QString &id) {
            const StandaloneVaultLoaded *loaded = loadedOf(m_state);
            if (!loaded)
                return;
            // Searches all loaded items and not the filtered ones, so a filter cannot hide the
            // tapped item from this lookup.
            for (const VaultItem &item : loaded->items) {
                if (item.id == id) {
                    m_shown = item;
                    break;
                }
            }
            // True when the loop has just found the item, or when it was already the one on show.
            // An unknown id therefore leaves the list page in place.
            if (m_shown && m_shown->id == id) {
                renderDetail();
                m_pages->setCurrentIndex(1);
            }
        });
        bindLocalizations(this, [this](const AppLocalizations &l) { m_title->setText(l.standaloneVaultTitle()); });
        m_subscription = container.listen(
            standaloneVaultNotifierProvider,
            [this](const StandaloneVaultState &state) {
                // Has to come first, as renderDetail() reads m_state and not the argument.
                m_state = state;
                m_newItem->setEnabled(loadedOf(state));
                m_drawer->render(state);
                m_list->render(state);
                renderDetail();
            },
            true);
    }

private:
    // Follows the loaded copy of the item on show, and keeps the last one when it is gone.
    void renderDetail()
    {
        // Nothing has been tapped yet, so the detail page has no item to follow.
        if (!m_shown)
            return;
        if (const StandaloneVaultLoaded *loaded = loadedOf(m_state)) {
            for (const VaultItem &item : loaded->items) {
                if (item.id == m_shown->id) {
                    m_shown = item;
                    break;
                }
            }
        }
        m_detailTitle->setText(m_shown->name);
        // Cheap to repeat for each state, since setItem() ignores an item equal to the one it has.
        m_detail->setItem(*m_shown);
    }

    ProviderContainer &m_container;
    QStackedLayout *m_pages;
    QLabel *m_title;
    QLabel *m_detailTitle;
    QToolButton *m_newItem;
    Sidebar *m_drawer;
    ItemList *m_list;
    ItemDetail *m_detail;
    // A copy of the tapped item, independent of the notifier's selection and of filters.
    std::optional<VaultItem> m_shown;
    StandaloneVaultState m_state = StandaloneVaultLocked{};
    ProviderSubscription m_subscription;
};

} // namespace

QString standaloneMaskedValue(const QString &value)
{
    // Between 6 and 20 bullets, so the mask tells the length only within that range: 3 characters
    // give 6 bullets, 12 give 12 and 64 give 20.
    return QString(qBound(6, int(value.size()), 20), QChar(0x2022));
}

StandaloneVaultPage::StandaloneVaultPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("standaloneVaultPage"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The width may still be Qt's default at this point; the first resize event replaces the
    // layout if the real width calls for the other kind.
    _chooseLayout(width());
}

void StandaloneVaultPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _chooseLayout(event->size().width());
}

// Called for every resize but acts only when the width crosses kWideMinWidth; a width equal to the
// limit counts as wide.
void StandaloneVaultPage::_chooseLayout(int width)
{
    const bool wide = width >= kWideMinWidth;
    // m_built forces the first build, when m_wide has no layout behind it yet and must not be
    // compared.
    if (m_built && wide == m_wide)
        return;
    m_built = true;
    m_wide = wide;
    // Deleting the old layout also takes it out of the stack. Its panes and their own state, such
    // as revealed fields or an open drawer, go with it; the filters and the selection live in the
    // notifier and remain.
    delete m_layout;
    m_layout = wide ? static_cast<QWidget *>(new WideLayout(m_container, this))
                    : static_cast<QWidget *>(new NarrowLayout(m_container, this));
    m_stack->addWidget(m_layout);
    m_stack->setCurrentWidget(m_layout);
}
