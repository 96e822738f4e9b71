/*
 * Builds a labelled input around one of two editors: a QLineEdit for a single line, or a
 * QPlainTextEdit stacked with a bullet label for several. The constructor settles which one
 * exists, and the other methods branch on whether m_line is set. Changes in either editor leave
 * through the one textChanged signal. Both setText and setMasked end in applyMask, which brings
 * the shown widget in step with the masked flag and the text.
 */
#include "features/vault/presentation/edit/edit_field.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A fixed count, so the mask doesn't give away how long the hidden text is.
constexpr int kPrivateKeyMaskLength = 32;

Qt::InputMethodHints hintsFor(EditField::Kind kind)
{
    // These two apply to every kind, since a virtual keyboard could otherwise alter what is typed;
    // the switch only adds to them.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    switch (kind) {
    case EditField::Kind::Email: return hints | Qt::ImhEmailCharactersOnly;
    case EditField::Kind::Phone: return hints | Qt::ImhDialableCharactersOnly;
    case EditField::Kind::Url: return hints | Qt::ImhUrlCharactersOnly;
    case EditField::Kind::Number: return hints | Qt::ImhPreferNumbers;
    case EditField::Kind::VisiblePassword: return hints | Qt::ImhSensitiveData;
    case EditField::Kind::Text: break;
    }
    return hints;
}

} // namespace

EditField::EditField(const QString &label, bool required, int lines, Kind kind, QWidget *parent)
    : QWidget(parent), m_required(required)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    ColorRoles::setRole(m_label, ColorRoles::kMuted);
    column->addWidget(m_label);

    m_row = new QHBoxLayout;
    m_row->setSpacing(4);
    if (lines <= 1) {
        m_line = new QLineEdit(this);
        m_line->setObjectName(QStringLiteral("input"));
        m_line->setInputMethodHints(hintsFor(kind));
        m_row->addWidget(m_line, 1);
        connect(m_line, &QLineEdit::textChanged, this, &EditField::textChanged);
    } else {
        m_stack = new QStackedWidget(this);
        m_multi = new QPlainTextEdit(m_stack);
        m_multi->setObjectName(QStringLiteral("input"));
        m_multi->setInputMethodHints(hintsFor(kind));
        // Without this, Tab would insert a tab character and keyboard users couldn't move on to
        // the next field.
        m_multi->setTabChangesFocus(true);
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        const int lineHeight = m_multi->fontMetrics().lineSpacing();
        // With a line spacing of 16 and 4 lines this gives 16 * 4 + 14 = 78 pixels. The stack
        // takes the same height below, so swapping the text for the mask doesn't shift the form.
        m_multi->setFixedHeight(lineHeight * lines + 14);
        m_maskLabel = new QLabel(QString(kPrivateKeyMaskLength, QChar(0x2022)), m_stack);
        m_maskLabel->setObjectName(QStringLiteral("mask"));
        m_maskLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_maskLabel->setMargin(6);
        m_stack->addWidget(m_multi);
        m_stack->addWidget(m_maskLabel);
        m_stack->setFixedHeight(m_multi->height());
        m_row->addWidget(m_stack, 1);
        // QPlainTextEdit's signal carries no text, unlike QLineEdit's, so the lambda reads it.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT textChanged(text()); });
    }
    column->addLayout(m_row);
    nameInput();

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    m_error->hide();
    column->addWidget(m_error);
}

QString EditField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void EditField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
    // Whether several lines are hidden depends on the text being empty, so new text needs a fresh
    // decision.
    applyMask();
}

void EditField::setLabel(const QString &label)
{
    m_label->setText(label);
    nameInput();
}

void EditField::nameInput()
{
    // The visible label names the input for assistive tools; a required field's marker is no
    // part of the name.
    QString name = m_label->text();
    // "Name *" becomes "Name": the star is cut first, then the space it leaves behind.
    if (name.endsWith(QLatin1Char('*')))
        name = name.chopped(1).trimmed();
    if (m_line)
        m_line->setAccessibleName(name);
    if (m_multi)
        m_multi->setAccessibleName(name);
}

QString EditField::label() const
{
    return m_label->text();
}

void EditField::setHint(const QString &hint)
{
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_multi->setPlaceholderText(hint);
}

void EditField::setMonospace(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    if (m_line)
        m_line->setFont(font);
    else
        m_multi->setFont(font);
}

void EditField::setMasked(bool masked)
{
    m_masked = masked;
    applyMask();
}

void EditField::applyMask()
{
    if (m_line) {
        // Echo mode changes only what is drawn; text() still returns the real value.
        m_line->setEchoMode(m_masked ? QLineEdit::Password : QLineEdit::Normal);
        return;
    }
    // An empty field stays editable, so that a key can be pasted into a new item.
    const bool hide = m_masked && !m_multi->toPlainText().isEmpty();
    // The cast gives both branches a common pointer type, which the conditional operator needs.
    m_stack->setCurrentWidget(hide ? static_cast<QWidget *>(m_maskLabel) : m_multi);
}

void EditField::addTrailing(QWidget *widget)
{
    m_row->addWidget(widget, 0, Qt::AlignTop);
}

bool EditField::validate(const QString &requiredMessage)
{
    // Text of spaces alone counts as blank, and a field that isn't required passes whatever it
    // holds.
    const bool ok = !m_required || !text().trimmed().isEmpty();
    m_error->setText(ok ? QString() : requiredMessage);
    m_error->setVisible(!ok);
    return ok;
}

QString EditField::errorText() const
{
    return m_error->text();
}
