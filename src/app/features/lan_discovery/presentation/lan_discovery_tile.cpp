/*
 * Shows the LAN scan as a card with a heading, an error line, an empty notice, a row per server
 * and one button that starts or stops the scan. Data flows one way: the button calls the notifier,
 * the notifier's state comes back through a subscription, and render redraws the card from it.
 * Choosing a row hands the server's URL to the callback given at construction. The fixed widgets
 * are built once and shown or hidden; the server rows are made anew on each render.
 */
#include "features/lan_discovery/presentation/lan_discovery_tile.h"

#include "core/failure_text.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/button_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "features/lan_discovery/domain/lan_discovery_notifier.h"
#include "l10n/app_localizations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace {

// The label is fixed to the icon's size, so the layout neither stretches nor squeezes it. The
// parent owns it.
QLabel *iconLabel(const QIcon &icon, int size, QWidget *parent)
{
    auto label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel *tag(const QString &text, QWidget *parent)
{
    auto label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lanServerTag"));
    QFont font = label->font();
    // Scaled from the label's own font, so tags follow the base size: 10 points become 8.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    label->setFont(font);
    ColorRoles::setRole(label, ColorRoles::kChip);
    return label;
}

// One found server; the whole row and its button choose it.
// The glyph in the muted text colour of the theme in force, also after a switch.
QLabel *themedIconLabel(const QString &glyph, int size, QWidget *parent)
{
    // Starts with an empty icon at its final size; the callback bound below paints the glyph, so
    // the layout doesn't shift when it does.
    QLabel *label = iconLabel(QIcon(), size, parent);
    bindTheme(label, [label, glyph, size](const ColorScheme &s) {
        label->setPixmap(SvgIcon::icon(glyph, s.onSurfaceVariant, size).pixmap(size, size));
    });
    return label;
}

// Calls onChosen from two places, the button's click and a left release on the row itself. It
// takes what it shows from the server during construction and keeps only the callback, so a
// changed server needs a new row.
class ServerRow : public QFrame
{
public:
    ServerRow(const DiscoveredServer &server, const AppLocalizations &l10n, std::function<void()> onChosen,
              QWidget *parent)
        : QFrame(parent), m_onChosen(std::move(onChosen))
    {
        setObjectName(QStringLiteral("lanServerRow"));
        setCursor(Qt::PointingHandCursor);
        auto layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(iconLabel(SvgIcon::icon(QStringLiteral("server"), this), 24, this));

        auto texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto name = new ElidedLabel(server.name, this);
        name->setObjectName(QStringLiteral("lanServerName"));
        texts->addWidget(name);
        auto url = new ElidedLabel(server.url(), this);
        url->setObjectName(QStringLiteral("lanServerUrl"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(mono.pointSizeF() * 0.85);
        url->setFont(mono);
        texts->addWidget(url);

        // Tags keep a fixed order and absent values leave no gap: mode "home", version "1.2" and
        // https give "home", "v1.2" and "HTTPS"; a server with none of them gets no tag row at
        // all.
        QStringList tags;
        if (server.mode)
            tags << *server.mode;
        if (server.version)
            tags << QStringLiteral("v") + *server.version;
        if (server.https)
            tags << QStringLiteral("HTTPS");
        if (!tags.isEmpty()) {
            auto tagRow = new QHBoxLayout;
            tagRow->setSpacing(4);
            for (const QString &text : std::as_const(tags))
                tagRow->addWidget(tag(text, this));
            // The stretch takes up the spare width, so the tags stay at their own size on the
            // left.
            tagRow->addStretch();
            texts->addLayout(tagRow);
        }
        // The texts get the spare width, which leaves the icon and the button at their natural
        // size.
        layout->addLayout(texts, 1);

        auto use = new QPushButton(l10n.lanDiscoveryUse(), this);
        use->setObjectName(QStringLiteral("lanUseButton"));
        use->setFlat(true);
        connect(use, &QPushButton::clicked, this, [this] { m_onChosen(); });
        layout->addWidget(use);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position is tested because Qt sends the release to the widget that was pressed, even
        // when the pointer has left it; dragging off the row thus cancels the choice. A click on
        // the button is handled by the button and doesn't arrive here as well.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onChosen();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onChosen;
};

} // namespace

// Keeps a reference to the container, which must therefore outlive the tile. The widgets come
// first and the subscriptions last, because render uses nearly all of them.
LanDiscoveryTile::LanDiscoveryTile(ProviderContainer &container, OnSelected onSelected, QWidget *parent)
    : QFrame(parent), m_container(container), m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("lanDiscoveryTile"));
    // A rounded outline like the fields around it, not a square panel inside the rounded card.
    ColorRoles::setRole(this, ColorRoles::kOutlined);
    auto layout = new QVBoxLayout(this);

    auto header = new QHBoxLayout;
    header->addWidget(themedIconLabel(QStringLiteral("server"), 24, this));
    auto headerTexts = new QVBoxLayout;
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(this);
    m_subtitle->setWordWrap(true);
    headerTexts->addWidget(m_title);
    headerTexts->addWidget(m_subtitle);
    header->addLayout(headerTexts, 1);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("lanBusyIndicator"));
    // An empty range makes Qt show a moving busy indicator in place of a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(18, 18);
    header->addWidget(m_spinner);
    layout->addLayout(header);

    // The icon and text sit in a widget of their own, so that one setVisible call hides both and
    // frees their space.
    m_errorRow = new QWidget(this);
    auto errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(themedIconLabel(QStringLiteral("warning"), 18, m_errorRow));
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setObjectName(QStringLiteral("lanErrorText"));
    m_errorText->setWordWrap(true);
    ColorRoles::setRole(m_errorText, ColorRoles::kErrorText);
    errorLayout->addWidget(m_errorText, 1);
    layout->addWidget(m_errorRow);

    m_emptyState = new QWidget(this);
    auto emptyLayout = new QHBoxLayout(m_emptyState);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    // A plain label rather than a themed one, as render swaps its glyph between scanning and not
    // scanning.
    m_emptyIcon = new QLabel(m_emptyState);
    m_emptyIcon->setFixedSize(18, 18);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_emptyState);
    m_emptyText->setObjectName(QStringLiteral("lanEmptyText"));
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyText, 1);
    layout->addWidget(m_emptyState);

    // A container of its own lets render clear the rows without touching the rest of the card.
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rows);

    auto buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("lanScanButton"));
    connect(m_button, &QPushButton::clicked, this, &LanDiscoveryTile::onButton);
    buttonRow->addWidget(m_button);
    layout->addLayout(buttonRow);

    m_subscription = m_container.listen(
        lanDiscoveryProvider, [this](const LanDiscoveryState &state) { render(state); }, true);
    // A new language redraws the last state from the copy in m_state; no scan is started for it.
    bindLocalizations(this, [this](const AppLocalizations &) { render(m_state); });
}

LanDiscoveryTile::~LanDiscoveryTile() = default;

// Acts on the m_busy of the last render, which also chose the button's label, so a click does what
// the label said. The returned tasks aren't awaited: progress and failures come back as states.
void LanDiscoveryTile::onButton()
{
    LanDiscoveryNotifier &notifier = m_container.read(lanDiscoveryProvider.notifier);
    if (m_busy)
        notifier.cancel();
    else
        notifier.scan();
}

void LanDiscoveryTile::render(const LanDiscoveryState &state)
{
    // On a language change the argument is m_state itself, so this can be a self-assignment.
    m_state = state;
    const auto l10n = AppLocalizations::of(this);
    m_busy = std::holds_alternative<LanDiscoveryScanning>(state);
    // Each state fills at most one of these two. Idle leaves both empty, and an error sets only
    // the message.
    QList<DiscoveredServer> servers;
    QString message;
    if (auto scanning = std::get_if<LanDiscoveryScanning>(&state))
        servers = scanning->servers;
    else if (auto done = std::get_if<LanDiscoveryDone>(&state))
        servers = done->servers;
    else if (auto error = std::get_if<LanDiscoveryError>(&state))
        message = failureTextOfCode(*l10n, error->code);

    m_title->setText(l10n->lanDiscoveryTitle());
    m_subtitle->setText(l10n->lanDiscoverySubtitle());
    m_spinner->setVisible(m_busy);

    m_errorRow->setVisible(!message.isEmpty());
    m_errorText->setText(message);

    // Depends on the list alone, so the notice also shows when idle and, together with the error
    // line, after a failed start.
    m_emptyState->setVisible(servers.isEmpty());
    m_emptyIcon->setPixmap(
        (m_busy ? SvgIcon::icon(QStringLiteral("refresh"), this) : SvgIcon::icon(QStringLiteral("wifi"), this))
            .pixmap(18, 18));
    m_emptyText->setText(m_busy ? l10n->lanDiscoveryScanning() : l10n->lanDiscoveryNoResults());

    // takeAt passes ownership of the layout item to the caller but not that of its widget, so both
    // are deleted. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DiscoveredServer &server : std::as_const(servers)) {
        // The URL is captured by value, because server refers to a list that ends with this method
        // while the row lives on.
        const QString url = server.url();
        m_rowsLayout->addWidget(new ServerRow(
            server, *l10n, [this, url] { m_onSelected(url); }, m_rows));
    }
    // Hidden when empty, so that the bare container takes no room in the card.
    m_rows->setVisible(!servers.isEmpty());

    m_button->setText(m_busy ? l10n->lanDiscoveryStop() : l10n->lanDiscoveryScan());
    setButtonIcon(m_button, m_busy ? QStringLiteral("stop") : QStringLiteral("search"), AppTheme::scheme().onPrimary);
}
