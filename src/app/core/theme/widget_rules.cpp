/*
 * Turns a colour scheme into the text of Qt style sheet rules. Each function in WidgetRules passes
 * one block of rules, with colours written as names, through withColours, which puts the scheme's
 * values in. Nothing is kept between calls, so a new scheme needs the text made again. The rules
 * lean on the cascade: the selector with more conditions wins, and among equals the later one, so
 * the order inside a block matters as much as the order in which the blocks are joined.
 */
#include "core/theme/widget_rules.h"

#include "core/theme/app_theme.h"

#include <QList>
#include <QPair>

namespace {

// The colour's own alpha is dropped: only the argument counts, from 0 (clear) to 255 (solid). An
// alpha of 31 is about 12 % and 97 about 38 %.
QString rgba(const QColor &c, int alpha = 255)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The rules are written with the scheme's colours by name (%primary): here they get their values.
QString withColours(QString css, const ColorScheme &s)
{
    // The order matters, as the names are replaced as plain text: a name that begins with another
    // must stand before it. Were %onSurface replaced first, %onSurfaceVariant would turn into
    // rgba(...)Variant, which is no colour. The same holds for %primaryHoverTint, %primaryHover
    // and %primary, so put a new name above any shorter one it starts with.
    const QList<QPair<QString, QString>> values = {
        {"%onSurfaceVariant", rgba(s.onSurfaceVariant)},
        {"%onSurface", rgba(s.onSurface)},
        {"%surfaceContainerHigh", rgba(s.surfaceContainerHigh)},
        {"%surfaceContainerLow", rgba(s.surfaceContainerLow)},
        {"%surfaceContainer", rgba(s.surfaceContainer)},
        {"%surfaceVariant", rgba(s.surfaceVariant)},
        {"%surface", rgba(s.surface)},
        {"%onInverseSurface", rgba(s.onInverseSurface)},
        {"%inverseSurface", rgba(s.inverseSurface)},
        {"%fieldFill", rgba(s.surfaceContainerHigh, s.dark ? 200 : 230)},
        {"%outlineVariant", rgba(s.outlineVariant)},
        {"%outline", rgba(s.outline)},
        {"%onPrimaryContainer", rgba(s.onPrimaryContainer)},
        {"%primaryContainer", rgba(s.primaryContainer)},
        {"%primaryHoverTint", rgba(s.primary, 24)},
        {"%primaryHover", rgba(s.primary.lighter(s.dark ? 108 : 112))},
        {"%primaryPressed", rgba(s.primary.darker(112))},
        {"%onPrimary", rgba(s.onPrimary)},
        {"%primary", rgba(s.primary)},
        {"%onSecondaryContainer", rgba(s.onSecondaryContainer)},
        {"%secondaryContainer", rgba(s.secondaryContainer)},
        {"%onError", rgba(s.onError)},
        {"%error", rgba(s.error)},
        {"%hoverTint", rgba(s.onSurface, 20)},
        {"%disabledFill", rgba(s.onSurface, 31)},
        {"%disabledText", rgba(s.onSurface, 97)},
        {"%textButtonPadding", QString::number(AppTheme::kTextButtonPadding)},
    };
    // The inserted values hold no percent sign, so a later pass cannot hit them. A name that is
    // not in the list stays in the text as written.
    for (const auto &[key, value] : values)
        css.replace(key, value);
    return css;
}

} // namespace

namespace WidgetRules {

// The default text colour, the windows' ground and the tool tips.
QString windows(const ColorScheme &s)
{
    // QWidget matches every widget and weighs as much as any other lone type selector, so this
    // block has to come before the others: joined after them, its text colour would replace that
    // of QPushButton.
    return withColours(QStringLiteral(R"(
QWidget { color: %onSurface; }
QMainWindow, QDialog { background: %surface; }
QToolTip { background: %inverseSurface; color: %onInverseSurface; border: none; padding: 6px 8px; border-radius: 6px; }
)"),
                       s);
}

// Text fields, spin and combo boxes, with their focus and error frames.
QString fields(const ColorScheme &s)
{
    // Padding shrinks as the frame grows, so text does not move on focus: 1 + 10 = 2 + 9 down and
    // 1 + 14 = 2 + 13 across. The error rule ties with the focus rule and follows it, so a faulty
    // field stays red while it is being edited. The combo box's list needs the two-part selector
    // to outweigh the transparent QListView rule.
    return withColours(QStringLiteral(R"(
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox, QDateEdit {
    background: %fieldFill; border: 1px solid %outlineVariant; border-radius: 12px;
    padding: 10px 14px; selection-background-color: %primary; selection-color: %onPrimary;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus, QDateEdit:focus {
    border: 2px solid %primary; padding: 9px 13px;
}
QLineEdit[error="true"], QPlainTextEdit[error="true"] { border: 2px solid %error; padding: 9px 13px; }
QLineEdit:disabled { color: %onSurfaceVariant; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: %surfaceContainerHigh; border: 1px solid %outlineVariant; selection-background-color: %primaryContainer; selection-color: %onPrimaryContainer; }
)"),
                       s);
}

// Push buttons in their variants, tool buttons, check boxes and radio buttons.
QString buttons(const ColorScheme &s)
{
    // The radius of 20 is half the height of 40, which rounds the ends fully. A variant's own rule
    // ties with the plain :hover and :pressed rules and comes later, so its background replaces
    // theirs; a variant that reacts to the pointer therefore has a heavier :hover rule. :checked
    // follows :hover so that a checked button keeps its fill under the pointer.
    return withColours(QStringLiteral(R"(
QPushButton {
    background: %primary; color: %onPrimary; border: none; border-radius: 20px;
    min-height: 40px; padding: 0 24px; font-weight: 600;
}
QPushButton:hover { background: %primaryHover; }
QPushButton:pressed { background: %primaryPressed; }
QPushButton:disabled { background: %disabledFill; color: %disabledText; }
QPushButton[variant="outlined"] { background: transparent; color: %primary; border: 1px solid %outline; }
QPushButton[variant="outlined"]:hover { background: %primaryHoverTint; }
QPushButton[variant="outlined"]:checked { background: %secondaryContainer; color: %onSecondaryContainer; }
QPushButton[variant="text"] { background: transparent; color: %primary; min-height: 32px; padding: 0 %textButtonPaddingpx; }
QPushButton[variant="text"]:hover { background: %primaryHoverTint; }
QPushButton[variant="tonal"] { background: %secondaryContainer; color: %onSecondaryContainer; }
QPushButton[variant="danger"] { background: %error; color: %onError; }
QPushButton[variant="card"] {
    background: %surfaceContainerLow; color: %onSurface; border: 1px solid %outlineVariant;
    border-radius: 16px; padding: 0; text-align: left; font-weight: normal; min-height: 76px;
}
QPushButton[variant="card"]:hover { background: %primaryHoverTint; border-color: %primary; }
QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; }
QToolButton:hover { background: %primaryHoverTint; }
QToolButton:checked { background: %secondaryContainer; color: %onSecondaryContainer; }
/* A menu button shows its three dots: Qt's extra arrow beside them would say it twice. */
QToolButton::menu-indicator { image: none; width: 0; }

QCheckBox, QRadioButton { spacing: 10px; }
QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }
)"),
                       s);
}

// The parts a role names by kind: cards, outlined frames, chips, badges, app bars and titles.
QString parts(const ColorScheme &s)
{
    // A type selector also matches subclasses: QLabel is a QFrame, so a label with the chip role
    // gets the frame's border as well as its own padding. The tinted role and Badge set no fill
    // here, only their shape.
    return withColours(QStringLiteral(R"(
QFrame[role="card"] { background: %surfaceContainerLow; border: none; border-radius: 16px; }
QFrame[role="tinted"] { border: none; border-radius: 12px; }
QFrame[role="outlined"] { background: transparent; border: 1px solid %outlineVariant; border-radius: 12px; }
QFrame[role="chip"], QToolButton[role="chip"] { border: 1px solid %outlineVariant; border-radius: 8px; }
QToolButton[role="chip"] { padding: 2px 8px; }
QLabel[role="chip"] { color: %onSurfaceVariant; padding: 1px 8px; }
QLabel[role="error-chip"] { color: %error; border: 1px solid %error; border-radius: 8px; padding: 1px 8px; }
Badge { border-radius: 6px; padding: 2px 6px; }
QWidget[role="appbar"] { background: transparent; }
QLabel[role="title"] { font-size: 22px; font-weight: 600; }
)"),
                       s);
}

// Lists, trees and tables, and the calendar's month view.
QString itemViews(const ColorScheme &s)
{
    // :selected ties with :hover and follows it, so a selected row keeps its colour under the
    // pointer. The calendar's view is a table too; its two-part selector outweighs the transparent
    // background above.
    return withColours(QStringLiteral(R"(
QListView, QTreeView, QTableView {
    background: transparent; border: none; outline: none;
    selection-background-color: %primaryContainer; selection-color: %onPrimaryContainer;
}
QListView::item, QTreeView::item { border-radius: 10px; padding: 6px; }
QListView::item:hover, QTreeView::item:hover { background: %hoverTint; }
QListView::item:selected, QTreeView::item:selected { background: %primaryContainer; color: %onPrimaryContainer; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: %surfaceContainer; }
QCalendarWidget QToolButton { color: %onSurface; font-weight: 600; padding: 6px 10px; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QSpinBox { padding: 2px 6px; }
QCalendarWidget QAbstractItemView {
    background: %surfaceContainerHigh; color: %onSurface; border: none; outline: none;
    selection-background-color: %primary; selection-color: %onPrimary;
}
QCalendarWidget QAbstractItemView:disabled { color: %disabledText; }
)"),
                       s);
}

// Scroll areas and bars, progress bars, menus, splitters and tabs.
QString chrome(const ColorScheme &s)
{
    // In a scroll area the child is the viewport and the grandchild the content, which must be
    // clear too for the ground to show through. The handles' minimum of 32 px keeps them easy to
    // grab in long content.
    return withColours(QStringLiteral(R"(
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %outlineVariant; border-radius: 3px; min-height: 32px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: %outlineVariant; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QProgressBar { background: %surfaceVariant; border: none; border-radius: 2px; max-height: 4px; text-align: center; }
QProgressBar::chunk { background: %primary; border-radius: 2px; }
QMenu { background: %surfaceContainer; border: 1px solid %outlineVariant; border-radius: 8px; padding: 6px 0; }
QMenu::item { padding: 8px 24px; }
QMenu::item:selected { background: %hoverTint; }
QSplitter::handle { background: %outline; }
QTabBar::tab { background: transparent; padding: 10px 18px; color: %onSurfaceVariant; border: none; }
QTabBar::tab:selected { color: %primary; border-bottom: 2px solid %primary; }
)"),
                       s);
}

} // namespace WidgetRules
