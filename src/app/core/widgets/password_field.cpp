/*
 * A line edit whose echo mode is the only record of whether the text is hidden. The trailing
 * action flips it through setObscured, and updateIcon derives the icon and tooltip from it, also
 * after a change of theme or language.
 */
#include "core/widgets/password_field.h"

#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"

#include <QAction>
#include <QEvent>

PasswordField::PasswordField(QWidget *parent)
    : QLineEdit(parent), m_toggle(addAction(QIcon(), QLineEdit::TrailingPosition))
{
    setEchoMode(QLineEdit::Password);
    m_toggle->setObjectName(QStringLiteral("toggleObscure"));
    connect(m_toggle, &QAction::triggered, this, [this] { setObscured(!isObscured()); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        // Both texts are kept, as a later toggle needs the other one without a new language
        // callback.
        m_showText = l.vaultShowValue();
        m_hideText = l.vaultHideValue();
        updateIcon();
    });
    bindTheme(this, [this](const ColorScheme &) { updateIcon(); });
}

// Change the mode through here: a direct setEchoMode would change isObscured but leave the old
// icon and text on the button.
void PasswordField::setObscured(bool obscured)
{
    setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    updateIcon();
}

void PasswordField::updateIcon()
{
    // An open eye while hidden; struck out while shown, as the button then hides the text.
    const bool obscured = isObscured();
    m_toggle->setIcon(SvgIcon::icon(obscured ? QStringLiteral("eye") : QStringLiteral("eye-off"),
                                    AppTheme::scheme().onSurfaceVariant, 20));
    m_toggle->setText(obscured ? m_showText : m_hideText);
    m_toggle->setToolTip(m_toggle->text());
}
