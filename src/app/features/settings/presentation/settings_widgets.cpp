/*
 * Supplies the rows, cards and headers of the settings sections, and the section class that joins
 * them. A section creates a row, places it with addRow() and then binds its texts to the
 * catalogue, which reach the row through setTexts(). Icons are drawn in a theme colour, so each
 * widget that has them redraws them from a bindTheme() callback. User actions leave as signals,
 * except that the button row hands out its button. Values set from code are not reported back,
 * which lets a section show stored state without writing it again.
 */
#include "features/settings/presentation/settings_widgets.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "core/widgets/divider.h"
#include "core/widgets/localized.h"
#include "core/theme/color_roles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 22;

// The colour is baked into the pixmap, so a change of theme needs a new one. The widget's device
// pixel ratio keeps it sharp on scaled screens.
QPixmap primaryIcon(const QString &name, const QWidget *widget, int size = kIconSize)
{
    return SvgIcon::pixmap(name, AppTheme::scheme().primary, size, widget->devicePixelRatioF());
}

// The fixed size reserves the place of the icon, so the row does not shift when the pixmap is set
// later.
QLabel *iconLabel(QWidget *parent, int size = kIconSize)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    return label;
}

// Starts hidden, so a row without a subtitle takes no extra height; the setTexts() of the row
// shows it once there is text. The font is a tenth smaller than the label's own: 10 pt becomes 9
// pt.
QLabel *subtitleLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    ColorRoles::setRole(label, ColorRoles::kMuted);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    label->hide();
    return label;
}

} // namespace

SettingsSectionHeader::SettingsSectionHeader(const QString &icon, QWidget *parent) : QWidget(parent), m_iconName(icon)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    m_icon = iconLabel(this, 20);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    ColorRoles::setRole(m_title, ColorRoles::kAccent);
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    // The constructor paints no icon itself; painting is left to this callback, which needs m_icon
    // to exist.
    bindTheme(this, [this](const ColorScheme &) { paintIcon(); });
}

void SettingsSectionHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString SettingsSectionHeader::title() const
{
    return m_title->text();
}

void SettingsSectionHeader::paintIcon()
{
    m_icon->setPixmap(primaryIcon(m_iconName, this, 20));
}

SettingsCard::SettingsCard(QWidget *parent) : QFrame(parent)
{
    ColorRoles::setRole(this, ColorRoles::kCard);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(0);
}

void SettingsCard::addRow(QWidget *row)
{
    // The counter is read before it is raised: the first row sees 0 and gets no divider, the
    // second sees 1 and gets one above it, so three rows have two dividers. Hiding a row later
    // does not hide its divider.
    if (m_rows++ > 0) {
        QFrame *divider = newDivider(Qt::Horizontal, this);
        divider->setObjectName(QStringLiteral("rowDivider"));
        m_layout->addWidget(divider);
    }
    m_layout->addWidget(row);
}

SettingsLinkRow::SettingsLinkRow(const QString &icon, const QString &objectName, QWidget *parent)
    : PressableRow(parent), m_iconName(icon)
{
    setObjectName(objectName);
    // Strong focus lets the row be reached with the Tab key as well as by a click.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(14);
    m_icon = iconLabel(this);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = subtitleLabel(this);
    m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_chevron = iconLabel(this, 18);
    // The progress circle has the size of the chevron and takes its place at the end of the row,
    // so the texts keep their width when one replaces the other.
    m_busyIndicator = new BusyIndicator(18, this);
    m_busyIndicator->setObjectName(QStringLiteral("rowBusy"));
    m_busyIndicator->hide();
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    row->addWidget(m_busyIndicator, 0, Qt::AlignVCenter);
    bindTheme(this, [this](const ColorScheme &) { paintIcons(); });
}

void SettingsLinkRow::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// The row stays enabled while busy, so its icon keeps the primary colour; press() is what holds
// back a second start. paintIcons() is called for the chevron, whose visibility depends on m_busy.
void SettingsLinkRow::setBusy(bool busy)
{
    m_busy = busy;
    m_busyIndicator->setVisible(busy);
    paintIcons();
}

QString SettingsLinkRow::title() const
{
    return m_title->text();
}

QString SettingsLinkRow::subtitle() const
{
    return m_subtitle->text();
}

// The test stands here, at the one place that emits activated(), so receivers need not check the
// state of the row themselves.
void SettingsLinkRow::press()
{
    if (isEnabled() && !m_busy)
        Q_EMIT activated();
}

QString SettingsLinkRow::accessibleText() const
{
    return m_title->text();
}

void SettingsLinkRow::changeEvent(QEvent *event)
{
    PressableRow::changeEvent(event);
    // The icon colour and the chevron depend on isEnabled(). Qt also sends this event when a
    // parent is enabled or disabled, which a check in a setter of the row would miss.
    if (event->type() == QEvent::EnabledChange)
        paintIcons();
}

void SettingsLinkRow::paintEvent(QPaintEvent *event)
{
    PressableRow::paintEvent(event);
    // Drawn after the base class so that the ring lies on top of the row's background.
    paintFocusRing();
}

void SettingsLinkRow::paintIcons()
{
    const ColorScheme s = AppTheme::scheme();
    // A disabled row has its icon in the muted colour that the chevron has in either state.
    const QColor colour = isEnabled() ? s.primary : s.onSurfaceVariant;
    m_icon->setPixmap(SvgIcon::pixmap(m_iconName, colour, kIconSize, devicePixelRatioF()));
    m_chevron->setPixmap(SvgIcon::pixmap(QStringLiteral("chevron-right"), s.onSurfaceVariant, 18, devicePixelRatioF()));
    // A row that leads nowhere yet shows no way forward.
    m_chevron->setVisible(isEnabled() && !m_busy);
}

SettingsSwitchRow::SettingsSwitchRow(const QString &icon, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_iconName(icon)
{
    setObjectName(objectName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(14);
    m_icon = iconLabel(this);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = subtitleLabel(this);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("switch"));
    // QLabel passes its shortcut key on to the buddy: an ampersand in the title marks a letter
    // that moves the focus to the switch. This works for plain text only, which is the format set
    // above.
    m_title->setBuddy(m_switch);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked() comes from the user, while the check box's own toggled() would also follow
    // setChecked(). With the latter, showing a stored value would be reported as a change and
    // written again.
    connect(m_switch, &QCheckBox::clicked, this, &SettingsSwitchRow::toggled);
    bindTheme(this, [this](const ColorScheme &) { m_icon->setPixmap(primaryIcon(m_iconName, this)); });
}

void SettingsSwitchRow::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(subtitle);
}

void SettingsSwitchRow::setChecked(bool checked)
{
    m_switch->setChecked(checked);
}

bool SettingsSwitchRow::isChecked() const
{
    return m_switch->isChecked();
}

// m_role takes its own copy of the role name, since paintIcons() needs it at later theme changes.
SettingsButtonRow::SettingsButtonRow(const QString &icon, const QString &buttonIcon, const QString &name,
                                     const char *role, QWidget *parent)
    : QWidget(parent), m_iconName(icon), m_buttonIconName(buttonIcon), m_role(role)
{
    setObjectName(name + QStringLiteral("Row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = iconLabel(this, 18);
    m_title = new QLabel(this);
    m_title->setObjectName(name + QStringLiteral("Title"));
    ColorRoles::setRole(m_title, role);
    m_button = new QPushButton(this);
    m_button->setObjectName(name + QStringLiteral("Button"));
    m_button->setProperty(AppTheme::kVariantProperty, "outlined");
    ColorRoles::setRole(m_button, role);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    row->addWidget(m_button);
    bindTheme(this, [this](const ColorScheme &) { paintIcons(); });
}

void SettingsButtonRow::setTexts(const QString &title, const QString &buttonText)
{
    m_title->setText(title);
    m_button->setText(buttonText);
    m_button->setAccessibleName(title);
}

void SettingsButtonRow::paintIcons()
{
    // The colour is looked up from the role on each call, so the icons follow the theme together
    // with the title and the button text, which have the same role.
    const QColor colour = ColorRoles::textColor(AppTheme::scheme(), m_role.constData());
    m_icon->setPixmap(SvgIcon::pixmap(m_iconName, colour, 18, devicePixelRatioF()));
    m_button->setIcon(SvgIcon::icon(m_buttonIconName, colour, 18));
}

// The header gets its icon but no text here. Either the constructor with a title adds it, or the
// caller sets or hides the header.
SettingsSection::SettingsSection(const QString &icon, const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new SettingsSectionHeader(icon, this);
    m_card = new SettingsCard(this);
    column->addWidget(m_header);
    column->addWidget(m_card);
}

SettingsSection::SettingsSection(const QString &icon, const QString &objectName, CatalogueText title, QWidget *parent)
    : SettingsSection(icon, objectName, parent)
{
    // The title is called without a test and must not be null. It is a member function rather than
    // a string so that each change of language can read it afresh.
    bindLocalizations(m_header,
                      [header = m_header, title](const AppLocalizations &l) { header->setTitle((l.*title)()); });
}

// m_header and m_card keep their null defaults, and it is the null card that makes addRow() put
// rows straight into this layout.
SettingsSection::SettingsSection(FootOfPage, const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(newDivider(Qt::Horizontal, this));
}

void SettingsSection::addRow(QWidget *row)
{
    // Rows added without a card get the spacing of the layout between them instead of dividers.
    if (m_card)
        m_card->addRow(row);
    else
        layout()->addWidget(row);
}

SettingsLinkRow *SettingsSection::addLinkRow(const QString &icon, const QString &objectName, CatalogueText title,
                                             CatalogueText subtitle)
{
    auto *row = new SettingsLinkRow(icon, objectName, this);
    addRow(row);
    bindLocalizations(row, [row, title, subtitle](const AppLocalizations &l) {
        // A null subtitle hands the row its current one back, because setTexts() replaces both
        // texts. A row showing its progress thus keeps that line when the language changes, and
        // only the title is translated.
        row->setTexts((l.*title)(), subtitle ? (l.*subtitle)() : row->subtitle());
    });
    return row;
}

// Both texts are called without a test, so unlike in addLinkRow() a null subtitle is not allowed.
SettingsSwitchRow *SettingsSection::addSwitchRow(const QString &icon, const QString &objectName, CatalogueText title,
                                                 CatalogueText subtitle)
{
    auto *row = new SettingsSwitchRow(icon, objectName, this);
    addRow(row);
    bindLocalizations(
        row, [row, title, subtitle](const AppLocalizations &l) { row->setTexts((l.*title)(), (l.*subtitle)()); });
    return row;
}

SettingsButtonRow *SettingsSection::addButtonRow(const QString &icon, const QString &name, CatalogueText title,
                                                 const QString &buttonIcon, CatalogueText buttonText, const char *role)
{
    auto *row = new SettingsButtonRow(icon, buttonIcon, name, role, this);
    addRow(row);
    bindLocalizations(
        row, [row, title, buttonText](const AppLocalizations &l) { row->setTexts((l.*title)(), (l.*buttonText)()); });
    return row;
}

// The earlier card stays in the layout, but rows added from now on go to the new one, and card()
// no longer returns the old. The new card counts its rows from 0, so its first has no divider.
SettingsCard *SettingsSection::addCard()
{
    m_card = new SettingsCard(this);
    layout()->addWidget(m_card);
    return m_card;
}

SettingsChoiceList::SettingsChoiceList(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 8, 16, 8);
    m_layout->setSpacing(4);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // idClicked() follows a click by the user, so setCurrent() does not emit chosen(). The id
    // passed on is the index that addChoice() gave the button.
    connect(m_group, &QButtonGroup::idClicked, this, &SettingsChoiceList::chosen);
    bindTheme(this, [this](const ColorScheme &) { paintIcons(); });
}

void SettingsChoiceList::addChoice(const QString &icon, const QString &objectName)
{
    auto *button = new QRadioButton(this);
    button->setObjectName(objectName);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(36);
    // The id is the number of icons before this one is appended: 0 for the first choice, 1 for the
    // second. Button ids and positions in m_icons therefore match, which paintIcons() and the
    // index parameters rely on.
    m_group->addButton(button, int(m_icons.size()));
    m_icons.append(icon);
    m_layout->addWidget(button);
    // Comes last, since the loop in it needs a button for each entry of m_icons. It paints the
    // earlier choices again too.
    paintIcons();
}

void SettingsChoiceList::setChoiceText(int index, const QString &text)
{
    // An index without a choice is ignored.
    if (QRadioButton *button = choice(index)) {
        button->setText(text);
        button->setAccessibleName(text);
    }
}

void SettingsChoiceList::setCurrent(int index)
{
    // The group is exclusive, so checking one button clears the previous one. An unknown index
    // leaves the present choice as it is.
    if (QRadioButton *button = choice(index))
        button->setChecked(true);
}

int SettingsChoiceList::current() const
{
    // The result is -1 as long as no choice is checked.
    return m_group->checkedId();
}

QRadioButton *SettingsChoiceList::choice(int index) const
{
    // The group returns null for an id it does not know, and the cast passes null on, so callers
    // with an index from outside must test the result.
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

void SettingsChoiceList::paintIcons()
{
    const QColor primary = AppTheme::scheme().primary;
    // The result of choice() is used without a test because each index below m_icons.size() has
    // its button.
    for (int i = 0; i < m_icons.size(); ++i)
        choice(i)->setIcon(SvgIcon::icon(m_icons[i], primary, 20));
}
