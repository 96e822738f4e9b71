/*
 * Draws the statistics of the vault in use as a scrolling column of cards, and draws them anew
 * whenever the figures or the language change. The page listens to the statistics provider; both
 * that listener and the language binding end in render(), which drops the old body and shows the
 * empty text, the loading state or a new body. statsBody() stacks the cards, and the free
 * functions above it build them from small labels, tiles, bars and rows. Those functions keep no
 * state: they read a shared BodyContext and the counted figures, and hand back widgets that get
 * their parent from the layout they are added to. Only percentages and bar lengths are worked out
 * here.
 */
#include "features/vault/presentation/vault_statistics_page.h"

#include "core/error_reporter.h"
#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/page_state_frame.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/vault/domain/active_vault_statistics_notifier.h"
#include "features/vault/domain/vault_store.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

int percentOf(int count, int total)
{
    // A total of zero gives 0 rather than a division by zero. The 100.0 makes the division a
    // floating-point one, so 2 of 3 gives 67, not 66. Each share is rounded by itself, so a set of
    // rows need not add up to 100: three equal thirds show 33 each.
    return total <= 0 ? 0 : qRound(100.0 * count / total);
}

QLabel *label(const QString &text, const char *name = nullptr)
{
    auto *l = new QLabel(text);
    // QLabel otherwise guesses the format from the text, and a folder or tag name that looks like
    // HTML would be drawn as markup. A caller that wants rich text has to switch it on afterwards,
    // as coverageRow() does.
    l->setTextFormat(Qt::PlainText);
    // Without a name the label keeps an empty object name, so findChildren() by name passes over
    // it.
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel *muted(const QString &text, const char *name = nullptr, int pixelSize = 12)
{
    QLabel *l = label(text, name);
    ColorRoles::setRole(l, ColorRoles::kMuted);
    // font() returns a copy, so the changed font has to be set again to take effect.
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    l->setFont(font);
    return l;
}

QPixmap glyph(const QString &name, const QColor &colour, int size, const QWidget *on)
{
    // The pixmap is drawn for the pixel ratio of the widget it will appear on, which keeps it
    // sharp on a scaled screen; without a widget the ratio is 1. The colour becomes part of the
    // pixmap, so another colour needs a new one.
    return SvgIcon::pixmap(name, colour, size, on ? on->devicePixelRatioF() : 1.0);
}

QLabel *iconLabel(const QString &name, const QColor &colour, int size, const QWidget *on)
{
    auto *l = new QLabel;
    l->setPixmap(glyph(name, colour, size, on));
    return l;
}

// The colour of a figure: a tone, or the primary colour without one.
using Colour = std::optional<Tone>;

// Gives a figure's text its colour.
void paintFigure(QWidget *text, Colour colour)
{
    if (colour)
        ColorRoles::setTone(text, colour);
    else
        ColorRoles::setRole(text, ColorRoles::kAccent);
}

QColor glyphColour(Colour colour, const ColorScheme &s)
{
    // The icon colour is needed as a plain QColor to draw the pixmap, unlike the text colour in
    // paintFigure(), which is set as a role or tone on the widget. Both treat a missing colour as
    // the main one, so icon and figure of a tile follow the same choice.
    return colour ? toneColor(*colour, s.dark) : s.primary;
}

// A bar rounded at its ends: 10 px high, or 6 px when thin.
QProgressBar *bar(int count, int total, Colour colour, bool thin)
{
    auto *b = new QProgressBar;
    b->setTextVisible(false);
    // The maximum is kept at 1 or more because a QProgressBar with the range 0 to 0 shows a moving
    // busy bar instead of an empty one. The count should not exceed the total: QProgressBar
    // ignores a value outside its range, and the bar would stay empty.
    b->setRange(0, qMax(total, 1));
    b->setValue(total <= 0 ? 0 : count);
    b->setFixedHeight(thin ? 6 : 10);
    ColorRoles::setRole(b, ColorRoles::kMeter);
    ColorRoles::setTone(b, colour);
    Shapes::setShape(b, thin ? Shapes::kThinBar : Shapes::kBar);
    return b;
}

// A card with a heading row: an icon in the primary colour and the title.
struct Card
{
    // The frame is what the caller adds to the page. The two layouts belong to it and are handed
    // out only so that the caller can add content below the heading or at the heading's right end.
    QFrame *frame;
    QVBoxLayout *column;
    QHBoxLayout *heading;
};

Card card(const char *name, const QString &icon, const QString &title, const QWidget *on)
{
    auto *frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name));
    ColorRoles::setRole(frame, ColorRoles::kCard);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->addWidget(iconLabel(icon, AppTheme::scheme().primary, 20, on));
    QLabel *t = label(title, "cardTitle");
    QFont font = AppTheme::titleFont(16);
    font.setWeight(QFont::DemiBold);
    t->setFont(font);
    // The title takes all the spare width, which pushes whatever is added to the heading later,
    // such as a summary or an hourglass, to the right edge.
    heading->addWidget(t, 1);
    column->addLayout(heading);
    return {frame, column, heading};
}

// A tinted tile: icon, the value large and bold in the colour, the label below.
QWidget *bigStat(const char *name, const QString &value, const QString &caption, Colour colour, const QString &icon,
                 const QWidget *on)
{
    // The widget passed as the last argument is not the parent; it only supplies the pixel ratio
    // and the language. An empty icon name leaves the icon out, and the value then stands at the
    // top of the tile.
    auto *tile = new QFrame;
    tile->setObjectName(QString::fromLatin1(name));
    ColorRoles::setRole(tile, ColorRoles::kTinted);
    ColorRoles::setTone(tile, colour);
    auto *column = new QVBoxLayout(tile);
    column->setSpacing(4);
    if (!icon.isEmpty())
        column->addWidget(iconLabel(icon, glyphColour(colour, AppTheme::scheme()), 20, on), 0, Qt::AlignHCenter);
    QLabel *v = label(value, "statValue");
    v->setAlignment(Qt::AlignCenter);
    QFont big = AppTheme::headlineFont(24);
    v->setFont(big);
    paintFigure(v, colour);
    QLabel *c = muted(caption, "statLabel");
    c->setAlignment(Qt::AlignCenter);
    c->setWordWrap(true);
    // The caption may wrap but gets no more height than two lines, so one long translation can't
    // stretch its whole row of tiles. With a line spacing of 15 px the limit is 32 px. The metrics
    // are read after muted() has set the font size.
    c->setMaximumHeight(c->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(v);
    column->addWidget(c);
    // The tile gets caption and value together as one accessible name, so a screen reader can
    // announce the figure with its meaning.
    tile->setAccessibleName(AppLocalizations::of(on)->commonLabelValue(caption, value));
    return tile;
}

QHBoxLayout *tiles(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The equal stretch factors share the spare width evenly among the tiles. The widgets have no
    // parent until the caller adds this row to a layout that is installed on a widget.
    for (QWidget *w : widgets)
        row->addWidget(w, 1);
    return row;
}

QWidget *typeRow(const QString &icon, const QString &caption, int count, int total, Tone colour, const QWidget *on)
{
    // The bar takes the width that the icon, the name and the figure leave over. The name's width
    // is settled later by alignTypeNames(), which finds the label by its object name "typeName";
    // renaming it here would leave the bars unaligned.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("typeRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(iconLabel(icon, glyphColour(colour, AppTheme::scheme()), 18, on));
    line->addWidget(label(caption, "typeName"));
    line->addWidget(bar(count, total, colour, false), 1);
    const auto l = AppLocalizations::of(on);
    // The figure joins the count and its rounded share: 12 of 30 shows 12 and 40 percent.
    QLabel *figure = label(LocaleFormat::number(*l, count) + QStringLiteral(" \u00B7 ")
                               + LocaleFormat::percent(*l, percentOf(count, total)),
                           "typeFigure");
    // The figures line up in a column; a language that writes them longer widens it.
    figure->setMinimumWidth(66);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(figure);
    return row;
}

// The type rows' bars start in one column, right of the longest type name of the language.
void alignTypeNames(const QWidget *card)
{
    // This has to run after the last row is added, since only then are all the name labels
    // descendants of the card; a later row would keep its own width. With a longest name of 104 px
    // all names get 104; if none is wider than 90, all get 90.
    const QList<QLabel *> names = card->findChildren<QLabel *>(QStringLiteral("typeName"));
    int width = 90;
    for (const QLabel *name : names)
        width = qMax(width, name->sizeHint().width());
    for (QLabel *name : names)
        name->setFixedWidth(width);
}

QWidget *coverageRow(const QString &icon, const QString &caption, int count, int total, bool pending, const QWidget *on)
{
    // A row reads as caption, hourglass if pending, "count / total" and percentage. For 3 of 12 it
    // shows 3 / 12, with the 12 in bold, and 25 percent.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("coverageRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const QColor mutedColour = AppTheme::scheme().onSurfaceVariant;
    line->addWidget(iconLabel(icon, mutedColour, 18, on));
    line->addWidget(label(caption), 1);
    // The hourglass marks a figure that may still change while decryption goes on. The number
    // counted so far is shown beside it all the same.
    if (pending) {
        QLabel *hourglass = iconLabel(QStringLiteral("hourglass"), mutedColour, 14, on);
        hourglass->setObjectName(QStringLiteral("pendingMark"));
        line->addWidget(hourglass);
    }
    QLabel *figure = label(QString(), "coverageFigure");
    // label() sets plain text, which would show the bold tags as characters. Rich text does no
    // harm to the content here, because nothing but formatted numbers is put into it.
    figure->setTextFormat(Qt::RichText);
    const auto l = AppLocalizations::of(on);
    figure->setText(
        QStringLiteral("%1 / <b>%2</b>").arg(LocaleFormat::number(*l, count), LocaleFormat::number(*l, total)));
    line->addWidget(figure);
    QLabel *percent = label(LocaleFormat::percent(*l, percentOf(count, total)), "coveragePercent");
    percent->setMinimumWidth(44);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(percent);
    return row;
}

// What every card of the statistics body reads: the texts, the colours and the widget they are
// drawn for.
struct BodyContext
{
    // This is a reference, so the context must not outlive the texts it was made from. statsBody()
    // keeps both on its stack, and the card functions use the context only while they build.
    const AppLocalizations &l;
    ColorScheme s;
    const QWidget *on;
    bool sshKeys; // the vault in use holds SSH keys (only a vault a server keeps does)
};

QFrame *decryptBanner(const BodyContext &c, const VaultStatistics &st)
{
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("decryptBanner"));
    ColorRoles::setRole(banner, ColorRoles::kSecondaryContainer);
    Shapes::setShape(banner, Shapes::kBox);
    auto *line = new QHBoxLayout(banner);
    line->addWidget(new BusyIndicator(18, banner));
    // The progress is a fraction from 0 to 1, and the bound keeps the text within 0 to 100 if it
    // strays outside. 0.456 shows 46. Rounding means that 0.996 already shows 100 while the banner
    // is still there.
    const int percent = qBound(0, qRound(st.decryptProgress * 100), 100);
    QLabel *text = label(c.l.statsDecryptBanner(percent), "decryptBannerText");
    text->setWordWrap(true);
    line->addWidget(text, 1);
    return banner;
}

QFrame *overviewCard(const BodyContext &c, const VaultStatistics &st)
{
    const AppLocalizations &l = c.l;
    Card overview = card("overviewCard", QStringLiteral("insights"), l.statsOverviewTitle(), c.on);
    // The active count has no tone and so appears in the primary colour, which sets it apart from
    // the two toned tiles beside it.
    overview.column->addLayout(tiles({bigStat("activeStat", LocaleFormat::number(l, st.totalActive),
                                              l.statsTotalActive(), Colour(), QStringLiteral("key"), c.on),
                                      bigStat("favoritesStat", LocaleFormat::number(l, st.favorites),
                                              l.statsFavorites(), Tone::Amber, QStringLiteral("star"), c.on),
                                      bigStat("trashStat", LocaleFormat::number(l, st.totalTrash), l.statsTrash(),
                                              Tone::Grey, QStringLiteral("trash"), c.on)}));
    return overview.frame;
}

QFrame *typeCard(const BodyContext &c, const VaultStatistics &st)
{
    const AppLocalizations &l = c.l;
    // The figures come as pairs of type and count. A type that has no pair counts as 0, so its row
    // is still shown, with an empty bar.
    const auto countOf = [&st](CipherType type) {
        for (const auto &[t, n] : st.byType)
            if (t == type)
                return n;
        return 0;
    };
    // All rows are measured against the same number of active items, so the bars can be compared
    // with each other. In a vault without active items the total becomes 1, and counts of 0 give
    // empty bars and 0 percent.
    const int total = qMax(st.totalActive, 1);
    Card types = card("typeCard", QStringLiteral("list"), l.statsTypeDistribution(), c.on);
    types.column->addWidget(
        typeRow(QStringLiteral("key"), l.statsTypeLogin(), countOf(CipherType::Login), total, Tone::Blue, c.on));
    types.column->addWidget(
        typeRow(QStringLiteral("note"), l.statsTypeNote(), countOf(CipherType::SecureNote), total, Tone::Green, c.on));
    types.column->addWidget(
        typeRow(QStringLiteral("card"), l.statsTypeCard(), countOf(CipherType::Card), total, Tone::Purple, c.on));
    types.column->addWidget(typeRow(QStringLiteral("badge"), l.statsTypeIdentity(), countOf(CipherType::Identity),
                                    total, Tone::Teal, c.on));
    if (c.sshKeys)
        types.column->addWidget(typeRow(QStringLiteral("terminal"), l.statsTypeSshKey(), countOf(CipherType::SshKey),
                                        total, Tone::Indigo, c.on));
    // Called last, when the optional SSH key row is in place too, so that its name counts towards
    // the common width.
    alignTypeNames(types.frame);
    return types.frame;
}

QFrame *loginCard(const BodyContext &c, const VaultStatistics &st, bool pending)
{
    const AppLocalizations &l = c.l;
    Card logins = card("loginCard", QStringLiteral("key"), l.statsLoginDetails(), c.on);
    // The password and username rows never carry the hourglass; the four rows after them do while
    // decryption is pending.
    logins.column->addWidget(
        coverageRow(QStringLiteral("lock"), l.statsWithPassword(), st.loginsWithPassword, st.loginCount, false, c.on));
    logins.column->addWidget(coverageRow(QStringLiteral("person"), l.statsWithUsername(), st.loginsWithUsername,
                                         st.loginCount, false, c.on));
    logins.column->addWidget(
        coverageRow(QStringLiteral("timer"), l.statsWithTotp(), st.loginsWithTotp, st.loginCount, pending, c.on));
    logins.column->addWidget(
        coverageRow(QStringLiteral("link"), l.statsWithUri(), st.loginsWithUri, st.loginCount, pending, c.on));
    // Notes and custom fields are counted over all active items, not just logins, so these two
    // rows have another total than the four above. With 10 active items, 4 of them logins, 5 items
    // with notes show 5 / 10 and 50 percent.
    logins.column->addWidget(
        coverageRow(QStringLiteral("note"), l.statsWithNotes(), st.itemsWithNotes, st.totalActive, pending, c.on));
    logins.column->addWidget(coverageRow(QStringLiteral("list"), l.statsWithCustomFields(), st.itemsWithCustomFields,
                                         st.totalActive, pending, c.on));
    return logins.frame;
}

QFrame *activityCard(const BodyContext &c, const VaultStatistics &st)
{
    const AppLocalizations &l = c.l;
    Card activity = card("activityCard", QStringLiteral("history"), l.statsActivityTitle(), c.on);
    // The empty icon names make bigStat() leave out the icon, so these tiles show only value and
    // caption.
    activity.column->addLayout(tiles({bigStat("modified7Stat", LocaleFormat::number(l, st.modified7d),
                                              l.statsModified7d(), Tone::Green, QString(), c.on),
                                      bigStat("modified30Stat", LocaleFormat::number(l, st.modified30d),
                                              l.statsModified30d(), Tone::Teal, QString(), c.on),
                                      bigStat("modified90Stat", LocaleFormat::number(l, st.modified90d),
                                              l.statsModified90d(), Tone::Indigo, QString(), c.on)}));
    return activity.frame;
}

QFrame *storageCard(const BodyContext &c, const VaultStatistics &st, bool pending)
{
    const AppLocalizations &l = c.l;
    Card storage = card("storageCard", QStringLiteral("storage"), l.statsStorageTitle(), c.on);
    // All three tiles depend on the same pending state, so one hourglass in the heading stands for
    // them all. It has the same object name as the marks in coverageRow().
    if (pending) {
        QLabel *hourglass = iconLabel(QStringLiteral("hourglass"), c.s.onSurfaceVariant, 16, c.on);
        hourglass->setObjectName(QStringLiteral("pendingMark"));
        storage.heading->addWidget(hourglass);
    }
    storage.column->addLayout(tiles({bigStat("filesItemsStat", LocaleFormat::number(l, st.itemsWithAttachments),
                                             l.statsItemsWithAttachments(), Tone::Orange, QString(), c.on),
                                     bigStat("filesCountStat", LocaleFormat::number(l, st.attachmentCount),
                                             l.statsAttachmentsCount(), Tone::DeepOrange, QString(), c.on),
                                     bigStat("storageStat", LocaleFormat::dataSize(l, st.attachmentBytes),
                                             l.statsStorageUsed(), Tone::Brown, QString(), c.on)}));
    return storage.frame;
}

QWidget *folderRow(const BodyContext &c, const FolderStat &folder, int largest)
{
    // The bar compares the folder with the largest one, not with the whole vault: at a largest
    // count of 20, a folder of 5 fills a quarter of the bar.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("folderRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(iconLabel(QStringLiteral("folder"), c.s.onSurfaceVariant, 16, c.on));
    // The name is cut to 120 px, the same width the label is fixed to below, so the two numbers
    // have to change together. The tooltip holds the full name.
    QLabel *name = label(row->fontMetrics().elidedText(folder.name, Qt::ElideRight, 120));
    name->setToolTip(folder.name);
    name->setFixedWidth(120);
    line->addWidget(name);
    line->addWidget(bar(folder.count, largest, Colour(), true), 1);
    QLabel *count = label(QString::number(folder.count));
    QFont bold = count->font();
    bold.setBold(true);
    count->setFont(bold);
    count->setFixedWidth(28);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(count);
    return row;
}

QFrame *foldersCard(const BodyContext &c, const VaultStatistics &st)
{
    const AppLocalizations &l = c.l;
    Card folders = card("foldersCard", QStringLiteral("folder"), l.statsFoldersTitle(), c.on);
    folders.heading->addWidget(muted(l.statsFoldersSummary(st.folderCount), "foldersSummary"));
    if (st.topFolders.isEmpty()) {
        folders.column->addWidget(muted(l.statsNoFolders(), "noFolders", 13));
    } else {
        // The first folder is taken as the largest, so the list must come sorted by falling count.
        // A bigger folder further down would exceed its bar's range. The branch above makes sure
        // that first() is not called on an empty list.
        const int largest = st.topFolders.first().count;
        for (const FolderStat &folder : st.topFolders)
            folders.column->addWidget(folderRow(c, folder, largest));
    }
    // This line does not depend on the list above: a vault without folders can show both the "no
    // folders" text and the number of items outside folders.
    if (st.itemsWithoutFolder > 0) {
        auto *line = new QHBoxLayout;
        line->addWidget(iconLabel(QStringLiteral("folder-off"), c.s.onSurfaceVariant, 16, c.on));
        line->addWidget(muted(l.statsNoFolderItems(st.itemsWithoutFolder), "noFolderItems", 13), 1);
        folders.column->addLayout(line);
    }
    return folders.frame;
}

QFrame *orgsCard(const BodyContext &c, const VaultStatistics &st)
{
    const AppLocalizations &l = c.l;
    Card orgs = card("orgsCard", QStringLiteral("business"), l.statsOrgsTitle(), c.on);
    orgs.column->addLayout(tiles({bigStat("orgsStat", LocaleFormat::number(l, st.organizationCount), l.statsOrgsLabel(),
                                          Tone::Indigo, QString(), c.on),
                                  bigStat("collectionsStat", LocaleFormat::number(l, st.collectionCount),
                                          l.statsCollectionsCount(), Tone::DeepPurple, QString(), c.on)}));
    return orgs.frame;
}

QFrame *tagsCard(const BodyContext &c, const VaultStatistics &st)
{
    Card tags = card("tagsCard", QStringLiteral("label"), c.l.statsTagsTitle(), c.on);
    // The summary uses the count of distinct tags, while the chips below come from the list of top
    // tags, so the number may be higher than the number of chips.
    tags.heading->addWidget(muted(c.l.statsTagsSummary(st.distinctTagCount), "tagsSummary"));
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    int index = 0;
    for (const TagStat &tag : st.topTags) {
        auto *chip = new QFrame;
        chip->setObjectName(QStringLiteral("tagChip"));
        ColorRoles::setRole(chip, ColorRoles::kChip);
        auto *line = new QHBoxLayout(chip);
        line->setContentsMargins(6, 2, 8, 2);
        line->setSpacing(4);
        line->addWidget(iconLabel(QStringLiteral("label"), c.s.onSurfaceVariant, 14, c.on));
        line->addWidget(muted(tag.tag + QStringLiteral(" \u00B7 ") + QString::number(tag.count), "tagText"));
        // The chips fill the grid row by row, three to a row: the fifth tag has index 4 and lands
        // in row 1, column 1. Left alignment keeps a chip at its own width instead of stretching
        // it over the cell.
        grid->addWidget(chip, index / 3, index % 3, Qt::AlignLeft);
        ++index;
    }
    tags.column->addLayout(grid);
    return tags.frame;
}

} // namespace

VaultStatisticsPage::VaultStatisticsPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("vaultStatisticsPage")), m_container(container)
{
    // Inside the class, bar() is the page's app bar; it hides the free function of that name
    // above, which makes progress bars.
    QToolButton *refresh = bar()->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));

    // The holder and its layout stay for the life of the page's content. render() only swaps the
    // single body widget inside them.
    auto *holder = new QWidget;
    m_bodyHolder = new QVBoxLayout(holder);
    m_bodyHolder->setContentsMargins(0, 0, 0, 0);
    // The empty text, about a vault not loaded, stands in the middle of the page.
    m_frame = new PageStateFrame(new CenteredScrollLayout(holder, nullptr, 640, QMargins(16, 16, 16, 24)), {},
                                 {.loading = QStringLiteral("statisticsLoading")});
    m_frame->setEmptyIcon(QStringLiteral("insights"), 72);
    setBody(m_frame);

    // The click only starts the refresh and draws nothing itself. New figures reach the page
    // through the provider watched below.
    connect(refresh, &QToolButton::clicked, this, [this] {
        launchReported(m_container.read(vaultStoreProvider).refresh(), QStringLiteral("statistics refresh"));
    });
    // The watch is set up after m_frame and m_bodyHolder, which render() uses, and before
    // complete() is started, so that no change made by that work is missed. The callback ignores
    // its argument because render() reads the provider itself.
    m_watch = m_container.listen(activeVaultStatisticsProvider, [this](const auto &) { render(); });
    launchReported(m_container.read(vaultStoreProvider).complete(), QStringLiteral("statistics of the whole vault"));
    // The cards take their texts when they are built, so a change of language needs a whole new
    // body, not just new texts for the bar and the empty state.
    bindLocalizations(this, [this, refresh](const AppLocalizations &l) {
        bar()->setTexts(l.statsPageTitle(), l.commonBack());
        PageAppBar::setActionText(refresh, l.statsRefresh());
        m_frame->setEmptyText(l.statsVaultNotLoaded());
        render();
    });
}

VaultStatisticsPage *VaultStatisticsPage::open(QWidget *host, ProviderContainer &container)
{
    auto *page = new VaultStatisticsPage(host, container);
    // The base class has to be named here: the static open() of this class hides the inherited
    // one, and a plain page->open() would not compile.
    page->OverlayPage::open();
    return page;
}

bool VaultStatisticsPage::isDecryptionPending(const VaultStatistics &statistics)
{
    // Items in the trash count as well, so a vault with 0 active and 2 deleted items at a progress
    // of 0.5 is pending. A vault without items never is, whatever its progress says; otherwise its
    // banner could stay up with nothing to decrypt.
    return statistics.decryptProgress < 1 && statistics.totalActive + statistics.totalTrash > 0;
}

void VaultStatisticsPage::render()
{
    // Without texts there is nothing to build the cards from, so the page is left as it stands.
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ActiveVaultStatistics statistics = m_container.read(activeVaultStatisticsProvider);
    // Taking the old body out of its parent removes it from the layout at once, so it never shares
    // the page with the new one. The deletion itself waits for the event loop, which lets calls
    // still running in one of its widgets finish first.
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // The order of the checks matters: missing figures mean "still counting" only once the vault
    // is known to be loaded. The figures are read only in the last branch, where they are sure to
    // exist.
    if (!statistics.vaultLoaded) {
        m_frame->showEmpty();
    } else if (!statistics.figures) {
        // Until the first figures of the vault are counted.
        m_frame->showLoading();
    } else {
        m_body = statsBody(*statistics.figures);
        m_bodyHolder->addWidget(m_body);
        m_frame->showContent();
    }
}

QWidget *VaultStatisticsPage::statsBody(const VaultStatistics &st)
{
    const auto l = AppLocalizations::of(this);
    // The last value decides whether the type card has an SSH key row: the store offers server
    // actions only for a vault that has them, and a null pointer leaves the row out.
    const BodyContext c{*l, AppTheme::scheme(), this, m_container.read(vaultStoreProvider).serverActions() != nullptr};
    // Worked out once, so that the banner and the hourglasses in the login and storage cards
    // always agree within one body.
    const bool pending = isDecryptionPending(st);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (pending)
        column->addWidget(decryptBanner(c, st));
    column->addWidget(overviewCard(c, st));
    column->addWidget(typeCard(c, st));
    column->addWidget(loginCard(c, st, pending));
    column->addWidget(activityCard(c, st));
    column->addWidget(storageCard(c, st, pending));
    // Cards with nothing to tell are left out. The folder card also appears when there are no
    // folders but some items lie outside one, since it then still has that number to show.
    if (st.folderCount > 0 || st.itemsWithoutFolder > 0)
        column->addWidget(foldersCard(c, st));
    if (st.organizationCount > 0 || st.collectionCount > 0)
        column->addWidget(orgsCard(c, st));
    if (st.distinctTagCount > 0)
        column->addWidget(tagsCard(c, st));

    QLabel *footer = muted(l->statsFooterNote(), "footerNote");
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    column->addWidget(footer);
    // The stretch takes up the spare height at the end, so a short list of cards stays at the top
    // instead of being spread over the page.
    column->addStretch();
    return body;
}
