/*
 * Builds the shared frame of the entry screens and the small form widgets they put in it. A page
 * fills the column through addHeaderAndCard() or addCentredLabel(), while event() finds the
 * LocalizationScope around the widget and has retranslate() supply the texts, first on discovery
 * and then on each language change. LocalPasswordField keeps its hidden or shown state in the line
 * edit's echo mode, and setButtonBusy() swaps a button's text for a ring.
 */
#include "features/local_vault/presentation/local_page_base.h"

#include <QFrame>

#include "core/theme/app_theme.h"

#include "core/widgets/app_logo.h"
#include "core/widgets/busy_bar.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "core/widgets/themed_background.h"
#include "core/theme/color_roles.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The outer layout's one child is the background that holds the scrolling column, so subclasses
// add their widgets to column() and not to the page itself.
LocalPageBase::LocalPageBase(int maxWidth, QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    auto *scroll = new CenteredScrollLayout(content, nullptr, maxWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThemedBackground(scroll));
}

QLabel *LocalPageBase::addCentredLabel(int pointSizeDelta, bool bold, bool muted)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(font.pointSize() + pointSizeDelta);
    font.setBold(bold);
    label->setFont(font);
    if (muted)
        ColorRoles::setRole(label, ColorRoles::kMuted);
    m_column->addWidget(label);
    return label;
}

// Texts can't be set in the constructor, where retranslate() is still pure virtual, so the scope
// is looked up on reparenting and on show.
bool LocalPageBase::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // Skipping a scope already in use avoids a second connection, which would run
        // retranslate() twice per change.
        if (auto *scope = LocalizationScope::find(this); scope && scope != m_scope) {
            if (m_scope)
                disconnect(m_scope, nullptr, this, nullptr);
            m_scope = scope;
            connect(scope, &LocalizationScope::localizationsChanged, this, &LocalPageBase::retranslateNow);
            retranslateNow();
        }
    }
    return QWidget::event(event);
}

// Before a scope is found, or once it is destroyed and the QPointer clears, this does nothing.
void LocalPageBase::retranslateNow()
{
    if (m_scope)
        retranslate(*m_scope->localizations());
}

LocalPasswordField::LocalPasswordField(QWidget *parent) : QWidget(parent), m_edit(new QLineEdit), m_eye(new QToolButton)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_eye);
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    // A click on the eye leaves the keyboard focus, and so the typing, in the line edit.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_edit->setEchoMode(QLineEdit::Password);
    // The eye is tinted for the theme in force: again after a switch.
    bindTheme(this, [this](const ColorScheme &) { setTextHidden(isHidden()); });
    // The field doesn't flip itself: its owner answers eyePressed with setTextHidden(), as
    // LocalSetupPage does.
    connect(m_eye, &QToolButton::clicked, this, &LocalPasswordField::eyePressed);
}

bool LocalPasswordField::isHidden() const
{
    return m_edit->echoMode() == QLineEdit::Password;
}

void LocalPasswordField::setTextHidden(bool hidden)
{
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The open eye offers to show the text; the crossed eye to hide it again.
    m_eye->setIcon(SvgIcon::icon(hidden ? QStringLiteral("eye") : QStringLiteral("eye-off"), m_eye));
    nameEye();
}

void LocalPasswordField::setTexts(const QString &label, const AppLocalizations &l10n)
{
    m_edit->setAccessibleName(label);
    m_showText = l10n.vaultShowValue();
    m_hideText = l10n.vaultHideValue();
    nameEye();
}

// Names what a press will do, so it has to run again after each change of echo mode or language.
void LocalPasswordField::nameEye()
{
    const QString name = isHidden() ? m_showText : m_hideText;
    m_eye->setToolTip(name);
    m_eye->setAccessibleName(name);
}

void setButtonBusy(QPushButton *button, bool busy, const QString &text)
{
    // The ring is made on the first call and found again by name afterwards, so repeated calls add
    // no second ring or layout.
    auto *ring = button->findChild<QProgressBar *>(QStringLiteral("busyRing"));
    if (!ring) {
        ring = new BusyBar(button);
        ring->setObjectName(QStringLiteral("busyRing"));
        ring->setFixedSize(20, 20);
        auto *layout = new QHBoxLayout(button);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ring, 0, Qt::AlignCenter);
    }
    ring->setVisible(busy);
    button->setEnabled(!busy);
    // The caller passes the idle text each time, since the busy state wipes it from the button.
    button->setText(busy ? QString() : text);
}

QVBoxLayout *LocalPageBase::addHeaderAndCard(QLabel **title, QLabel **subtitle)
{
    column()->addWidget(new AppLogo(60), 0, Qt::AlignHCenter);
    *title = addCentredLabel(6, true, false);
    *subtitle = addCentredLabel(0, false, true);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("formCard"));
    ColorRoles::setRole(card, ColorRoles::kCard);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(20, 20, 20, 20);
    column()->addWidget(card);
    return form;
}

QLabel *LocalPageBase::errorLabel(const QString &objectName, int pixelSize)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    ColorRoles::setRole(label, ColorRoles::kErrorText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    // An explicit hide, so that showing the parent doesn't reveal an empty error.
    label->hide();
    return label;
}
