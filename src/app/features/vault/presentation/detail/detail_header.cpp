/*
 * Builds the strip at the top of an item's detail page once, from a vault item and a context, and
 * afterwards only moves its buttons about. The constructor fills a grid: avatar in column 0, name
 * and chips in column 1, and the buttons in a container of their own whose place depends on the
 * width. Which buttons exist is settled there from the item and the context, so a changed item
 * needs a new header. The grid and the button container are shared by construction and resizing,
 * and both must exist before the buttons are placed.
 */
#include "features/vault/presentation/detail/detail_header.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/signal_colors.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/toggle_tool_button.h"
#include "core/theme/shapes.h"
#include "features/favicon/presentation/favicon_widget.h"
#include "features/vault/presentation/detail/detail_field_row.h"
#include "features/vault/presentation/vault_categories.h"
#include "l10n/app_localizations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A filled circle of the type colour (faint), with the type glyph unless that is left out.
QPixmap avatarPixmap(const QString &glyph, const QColor &color, qreal dpr)
{
    const int diameter = 48;
    // The pixmap is sized in physical pixels, and the ratio set next lets the painter work in
    // logical ones: at a ratio of 2 it is 96 by 96 pixels, while the circle is still drawn 48
    // wide.
    QPixmap pm(QSize(diameter, diameter) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlpha(30);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(0, 0, diameter, diameter);
    // A 24 pixel glyph at offset 12 is centred, as (48 - 24) / 2 = 12. The glyph is left empty
    // when a site icon is to sit there.
    if (!glyph.isEmpty())
        p.drawPixmap(12, 12, SvgIcon::pixmap(glyph, color, 24, dpr));
    return pm;
}

// The glyph is not drawn here: its name is only stored as a dynamic property on the label, and an
// empty one leaves the property unset.
QLabel *chip(const QString &name, const QString &glyph, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    ColorRoles::setRole(label, ColorRoles::kChip);
    if (!glyph.isEmpty())
        label->setProperty("glyph", glyph);
    return label;
}

} // namespace

// Tints both the avatar's circle and its glyph. Identity and SSH key have fixed colours that
// ignore the scheme, and a value outside the listed types falls back to primary, as typeIcon()
// falls back to the key.
QColor DetailHeader::typeColor(CipherType type, const ColorScheme &s)
{
    switch (type) {
    case CipherType::Login: return s.primary;
    case CipherType::SecureNote: return s.secondary;
    // A scheme may come without a valid tertiary colour, and cards then share the secure note's
    // colour.
    case CipherType::Card: return s.tertiary.isValid() ? s.tertiary : s.secondary;
    case CipherType::Identity: return QColor(0x00, 0x96, 0x88); // teal
    case CipherType::SshKey: return QColor(0x3F, 0x51, 0xB5);   // indigo
    }
    return s.primary;
}

QString DetailHeader::typeIcon(CipherType type)
{
    switch (type) {
    case CipherType::Login: return QStringLiteral("key");
    case CipherType::SecureNote: return QStringLiteral("note");
    case CipherType::Card: return QStringLiteral("card");
    case CipherType::Identity: return QStringLiteral("person");
    case CipherType::SshKey: return QStringLiteral("lock");
    }
    return QStringLiteral("key");
}

DetailHeader::DetailHeader(ProviderContainer &container, const VaultItem &item, const Context &context,
                           const AppLocalizations &l, const ColorScheme &s, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailHeader"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(8);
    m_grid->addWidget(avatarLabel(container, item, s), 0, 0, Qt::AlignTop);
    m_grid->addWidget(titleColumn(item, context, l, s), 0, 1);
    m_grid->setColumnStretch(1, 1);
    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("headerActions"));
    addButtons(item, context, l, s);
    // The final width is not known yet, so the header starts on one row and resizeEvent() corrects
    // that when a narrower size arrives.
    placeButtons(true);
}

QLabel *DetailHeader::avatarLabel(ProviderContainer &container, const VaultItem &item, const ColorScheme &s)
{
    const QColor color = typeColor(item.type, s);
    auto *avatar = new QLabel(this);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setProperty("glyph", typeIcon(item.type));
    const qreal dpr = devicePixelRatioF();
    // A login without details or without a URI takes the other branch and shows the plain key. The
    // checks run left to right, so absent details are not read.
    if (item.type == CipherType::Login && item.login && !item.login->uris.isEmpty()) {
        // The site icon of the first URI, the key glyph until it comes or when there is none.
        avatar->setPixmap(avatarPixmap(QString(), color, dpr));
        // The circle beneath was drawn without a glyph, or the key would show behind the site
        // icon. This widget is a child of the avatar with no layout to place it, hence the move().
        auto *site = new FaviconWidget(container, item.login->uris.first(),
                                       SvgIcon::pixmap(typeIcon(item.type), color, 24, dpr), 24, avatar);
        site->setObjectName(QStringLiteral("siteIcon"));
        site->move(12, 12);
    } else {
        avatar->setPixmap(avatarPixmap(typeIcon(item.type), color, dpr));
    }
    avatar->setFixedSize(48, 48);
    return avatar;
}

QWidget *DetailHeader::titleColumn(const VaultItem &item, const Context &context, const AppLocalizations &l,
                                   const ColorScheme &s)
{
    auto *column = new QWidget(this);
    auto *tc = new QVBoxLayout(column);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(4);
    auto *name = new QLabel(item.name, column);
    name->setObjectName(QStringLiteral("detailName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setFont(AppTheme::titleFont(22));
    tc->addWidget(name);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(chip(QStringLiteral("detailType"), QString(), vaultItemTypeLabel(l, item.type), column));
    if (context.orgLabel)
        chips->addWidget(chip(QStringLiteral("orgBadge"), QStringLiteral("business"), *context.orgLabel, column));
    chips->addStretch();
    tc->addLayout(chips);
    if (context.folderName) {
        auto *folderLine = new QHBoxLayout;
        folderLine->setSpacing(4);
        auto *icon = new QLabel(column);
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("folder"), s.onSurfaceVariant, 14, devicePixelRatioF()));
        auto *folder = new QLabel(column);
        folder->setObjectName(QStringLiteral("folderName"));
        folder->setTextFormat(Qt::PlainText);
        folder->setText(*context.folderName);
        ColorRoles::setRole(folder, ColorRoles::kMuted);
        folderLine->addWidget(icon);
        folderLine->addWidget(folder, 1);
        tc->addLayout(folderLine);
    }
    return column;
}

void DetailHeader::addButtons(const VaultItem &item, const Context &context, const AppLocalizations &l,
                              const ColorScheme &s)
{
    auto *bl = new QHBoxLayout(m_buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(2);
    const auto add = [&](const QString &objectName, const QString &glyph, const QColor &tint, const QString &tip,
                         void (DetailHeader::*signal)()) {
        auto *b = makeIconButton(objectName, glyph, tint, tip, m_buttons, 20);
        connect(b, &QToolButton::clicked, this, signal);
        bl->addWidget(b);
    };
    // The conditions below test this before they reach through item.login, so absent login details
    // are not dereferenced.
    const bool isLogin = item.type == CipherType::Login && item.login;
    const auto nonEmpty = [](const std::optional<QString> &v) { return v && !v->isEmpty(); };
    if (context.offersFill && isLogin && !item.login->uris.isEmpty())
        add(QStringLiteral("openUrl"), QStringLiteral("globe"), s.onSurfaceVariant, l.vaultQuickOpenUrl(),
            &DetailHeader::openUrlClicked);
    if (context.offersFill && isLogin && (nonEmpty(item.login->username) || nonEmpty(item.login->password)))
        add(QStringLiteral("quickFill"), QStringLiteral("input"), s.onSurfaceVariant, l.vaultQuickFill(),
            &DetailHeader::quickFillClicked);
    bl->addWidget(favoriteToggle(item, l, s));
    // Without a trash, the delete button sends the same signal as deleting forever from the trash.
    // With one, an item that has no deletion date can be trashed or edited, and an item already
    // deleted can be restored or destroyed but not edited.
    if (!context.offersTrash) {
        add(QStringLiteral("edit"), QStringLiteral("pencil"), s.onSurfaceVariant, l.vaultEdit(),
            &DetailHeader::editClicked);
        add(QStringLiteral("delete"), QStringLiteral("trash"), s.error, l.commonDelete(),
            &DetailHeader::deleteForeverClicked);
    } else if (!item.deletedDate) {
        add(QStringLiteral("moveToTrash"), QStringLiteral("trash"), s.error, l.trashMoveToTrash(),
            &DetailHeader::moveToTrashClicked);
        add(QStringLiteral("edit"), QStringLiteral("pencil"), s.onSurfaceVariant, l.vaultEdit(),
            &DetailHeader::editClicked);
    } else {
        add(QStringLiteral("restore"), QStringLiteral("restore"), s.onSurfaceVariant, l.trashRestore(),
            &DetailHeader::restoreClicked);
        add(QStringLiteral("deleteForever"), QStringLiteral("delete-forever"), s.error, l.trashDeleteForever(),
            &DetailHeader::deleteForeverClicked);
    }
}

QToolButton *DetailHeader::favoriteToggle(const VaultItem &item, const AppLocalizations &l, const ColorScheme &s)
{
    // A toggle whose state a screen reader announces and can change; a favourite's star is filled.
    auto *favorite = new ToggleToolButton(m_buttons);
    const QColor starColor = item.favorite ? SignalColors::favorite(s) : s.onSurfaceVariant;
    styleIconButton(favorite, QStringLiteral("favorite"), QStringLiteral("star"), starColor, l.vaultFavorite(), 20);
    favorite->setProperty("filled", item.favorite);
    favorite->setChecked(item.favorite);
    Shapes::setShape(favorite, Shapes::kPlainToggle);
    if (item.favorite)
        favorite->setIcon(QIcon(SvgIcon::filledPixmap(QStringLiteral("star"), starColor, 20, devicePixelRatioF())));
    // QToolButton::clicked does not fire for the setChecked() above, so building the header
    // reports no change. The signal carries no state, so the receiver must know whether to set or
    // clear the favourite.
    connect(favorite, &QToolButton::clicked, this, &DetailHeader::favoriteClicked);
    return favorite;
}

// Puts the buttons in column 2 of the first row, or in a second row across all three columns.
// removeWidget() takes them out of the layout without deleting them, and does nothing on the first
// call, when they are not in it yet.
void DetailHeader::placeButtons(bool oneRow)
{
    m_oneRow = oneRow;
    m_grid->removeWidget(m_buttons);
    if (oneRow)
        m_grid->addWidget(m_buttons, 0, 2, Qt::AlignTop | Qt::AlignRight);
    else
        m_grid->addWidget(m_buttons, 1, 0, 1, 3, Qt::AlignRight);
}

// Regrids only when the width crosses kOneRowWidth: at 480 the buttons share the first row, at 479
// they drop below it. Comparing with m_oneRow leaves the grid alone during other resizes.
void DetailHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool oneRow = event->size().width() >= kOneRowWidth;
    if (oneRow != m_oneRow)
        placeButtons(oneRow);
}
