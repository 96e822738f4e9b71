/*
 * Combines a label, a line edit and an error message into one address field. The owner supplies
 * the wording: setTexts() brings label and placeholder, validate() brings the message. After a
 * language change setTexts() has to be called again, while a message already shown keeps its
 * wording until the next validate(). The error state sits in the message label and in a style
 * property of the edit, and validate() updates both together.
 */
#include "features/server_config/presentation/server_url_field.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "features/server_config/presentation/server_setup_validation.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ServerUrlField::ServerUrlField(const QString &name, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(name + QStringLiteral("Field"));
    // Added without a picture, because the theme binding below supplies the icon in the scheme's
    // colour.
    QAction *link = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    bindTheme(this, [link](const ColorScheme &s) {
        link->setIcon(SvgIcon::icon(QStringLiteral("link"), s.onSurfaceVariant));
    });
    m_edit->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_label->setBuddy(m_edit);
    m_error = new QLabel(this);
    m_error->setObjectName(name + QStringLiteral("Error"));
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_error);
}

void ServerUrlField::setTexts(const QString &label, const QString &hint)
{
    m_label->setText(label);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    // The link picture at the start of the field is a button to assistive tools.
    if (!m_edit->actions().isEmpty())
        m_edit->actions().constFirst()->setText(label);
}

bool ServerUrlField::validate(const QString &invalidMessage)
{
    const bool valid = isValidServerUrl(m_edit->text());
    m_error->setText(valid ? QString() : invalidMessage);
    m_error->setVisible(!valid);
    m_edit->setProperty(AppTheme::kErrorProperty, !valid);
    // Qt does not apply style sheet rules again by itself when a dynamic property changes, so the
    // edit has to be repolished to gain or lose its error look.
    AppTheme::repolish(m_edit);
    return valid;
}

QString ServerUrlField::text() const
{
    return m_edit->text();
}

QString ServerUrlField::trimmedText() const
{
    return m_edit->text().trimmed();
}

void ServerUrlField::setText(const QString &text)
{
    // Leaves the error state alone: a message from an earlier validation stays until validate()
    // runs again.
    m_edit->setText(text);
}
