/*
 * Builds a page's top row and turns the back arrow and Escape into one signal, backRequested. Over
 * an OverlayPage that signal is wired to dismiss; over another page the owner decides what it
 * means. Each icon button carries its icon name in the "glyph" property, from which tintActions
 * redraws it when the theme changes or an action is added.
 */
#include "core/widgets/page_app_bar.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/overlay_page.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

// The cast picks the QWidget constructor; without it this one would delegate to itself.
PageAppBar::PageAppBar(OverlayPage *page) : PageAppBar(static_cast<QWidget *>(page))
{
    connect(this, &PageAppBar::backRequested, page, &OverlayPage::dismiss);
}

PageAppBar::PageAppBar(QWidget *page) : QWidget(page)
{
    setObjectName(QStringLiteral("appBar"));
    ColorRoles::setRole(this, ColorRoles::kAppBar);
    setAttribute(Qt::WA_StyledBackground);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 6, 12, 6);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setProperty("glyph", QStringLiteral("arrow-left"));
    m_row->addWidget(m_back);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(AppTheme::titleFont(18));
    // The stretch of 1 gives the title the spare width, which pushes whatever is added later to
    // the end.
    m_row->addWidget(m_title, 1);
    bindTheme(this, [this](const ColorScheme &) { tintActions(); });
    connect(m_back, &QToolButton::clicked, this, &PageAppBar::backRequested);
    // The shortcut belongs to the page, not the bar, so Escape works wherever the focus is inside
    // the page.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_escape, &QShortcut::activated, this, &PageAppBar::backRequested);
}

void PageAppBar::setTexts(const QString &title, const QString &backName)
{
    m_title->setText(title);
    setActionText(m_back, backName);
}

QToolButton *PageAppBar::addAction(const QString &icon, const QString &objectName)
{
    auto *action = new QToolButton(this);
    action->setObjectName(objectName);
    action->setAutoRaise(true);
    action->setProperty("glyph", icon);
    m_row->addWidget(action);
    // Gives the new button its icon, as only the property has been set so far.
    tintActions();
    return action;
}

void PageAppBar::addWidget(QWidget *widget)
{
    m_row->addWidget(widget);
}

// Affects the key alone; the back arrow keeps working.
void PageAppBar::setEscapeGoesBack(bool on)
{
    m_escape->setEnabled(on);
}

void PageAppBar::tintActions()
{
    const QColor color = AppTheme::scheme().onSurface;
    for (QToolButton *action : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        const QString glyph = action->property("glyph").toString();
        // A tool button passed to addWidget is a direct child as well; without a glyph property it
        // keeps its own icon.
        if (!glyph.isEmpty())
            action->setIcon(SvgIcon::icon(glyph, color, 22));
    }
}

void PageAppBar::setActionText(QToolButton *action, const QString &text)
{
    action->setToolTip(text);
    action->setAccessibleName(text);
}
