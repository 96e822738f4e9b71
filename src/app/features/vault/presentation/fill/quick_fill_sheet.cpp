/*
 * Builds a dialog that offers a login's username and password for copying, one row for each value
 * that is present and not empty. A row keeps the plain value and paints either that or a mask. Its
 * copy button runs a callback made by the sheet, which hands the full value to the caller's copy
 * action and then accepts the dialog; the close button rejects it. The sheet deletes itself once
 * closed, so a plain pointer to it must not be kept past that point.
 */
#include "features/vault/presentation/fill/quick_fill_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/presentation/detail/detail_field_row.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

FillRow::FillRow(const QString &label, const QString &value, bool obscure, const AppLocalizations &l,
                 std::function<void()> copy, QWidget *parent)
    : QWidget(parent), m_value(value), m_hidden(obscure), m_showText(l.vaultShowValue()), m_hideText(l.vaultHideValue())
{
    const ColorScheme s = AppTheme::scheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("fillLabel"));
    QFont small = caption->font();
    small.setPixelSize(12);
    caption->setFont(small);
    ColorRoles::setRole(caption, ColorRoles::kMuted);
    texts->addWidget(caption);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName(QStringLiteral("fillValue"));
    // Without a fixed format QLabel guesses, and a password such as "<b>x</b>" would be shown as
    // markup instead of its real characters.
    m_valueLabel->setTextFormat(Qt::PlainText);
    m_valueLabel->setMinimumWidth(180);
    texts->addWidget(m_valueLabel);
    row->addLayout(texts, 1);

    // Only an obscured value gets a toggle. For the others m_toggle stays null, which render()
    // checks before it touches the button.
    if (obscure) {
        m_toggle = makeIconButton(QStringLiteral("toggle"), QStringLiteral("eye"), s.onSurfaceVariant, m_showText,
                                  this);
        connect(m_toggle, &QToolButton::clicked, this, [this] {
            m_hidden = !m_hidden;
            render();
        });
        row->addWidget(m_toggle);
    }
    auto *copyButton = new QPushButton(SvgIcon::icon(QStringLiteral("copy"), s.onSecondaryContainer, 16), QString(),
                                       this);
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setProperty(AppTheme::kVariantProperty, "tonal");
    // Push buttons in a dialog are auto-default, so Enter could otherwise trigger a copy that
    // nobody asked for.
    copyButton->setAutoDefault(false);
    copyButton->setToolTip(l.commonCopy());
    // The button shows only an icon, so the label is added to tell the username's copy button from
    // the password's for assistive tools.
    copyButton->setAccessibleName(l.commonCopy() + QStringLiteral(" ") + label);
    connect(copyButton, &QPushButton::clicked, this, [copy] { copy(); });
    row->addWidget(copyButton);
    // Must come last: render() writes to the value label and, if there is one, the toggle.
    render();
}

void FillRow::render()
{
    // The mask is the same for every value, so it does not give away the length. Eliding to 260
    // pixels affects the label only; copying uses the full value captured by the sheet's callback.
    const QString shown = m_hidden ? kFieldMask : m_value;
    m_valueLabel->setText(m_valueLabel->fontMetrics().elidedText(shown, Qt::ElideRight, 260));
    if (!m_toggle)
        return;
    const QString text = m_hidden ? m_showText : m_hideText;
    const ColorScheme s = AppTheme::scheme();
    m_toggle->setIcon(
        SvgIcon::icon(m_hidden ? QStringLiteral("eye") : QStringLiteral("eye-off"), s.onSurfaceVariant, 18));
    m_toggle->setToolTip(text);
    m_toggle->setAccessibleName(text);
}

QuickFillSheet::QuickFillSheet(const std::optional<QString> &username, const std::optional<QString> &password,
                               CopyAction copy, QWidget *parent)
    : QDialog(parent)
{
    const auto l = AppLocalizations::of(parent);
    const ColorScheme s = AppTheme::scheme();
    // The dialog is destroyed when it closes, so it has to be created with new and never on the
    // stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("quickFillSheet"));
    setWindowTitle(l->vaultQuickFillTitle());
    setMinimumWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(4);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("input"), s.primary, 18, devicePixelRatioF()));
    title->addWidget(icon);
    auto *heading = new QLabel(l->vaultQuickFillTitle(), this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::titleFont(16));
    title->addWidget(heading, 1);
    layout->addLayout(title);
    layout->addSpacing(8);

    const auto addRow = [&](const QString &name, const QString &label, const QString &value, bool obscure) {
        // The copy action is the caller's code and may bring the sheet down while it runs; the
        // guarded pointer then reads null and accept() is skipped.
        QPointer<QuickFillSheet> self(this);
        auto *row = new FillRow(
            label, value, obscure, *l,
            [self, copy, value] {
                copy(value);
                if (self)
                    self->accept();
            },
            this);
        row->setObjectName(name);
        layout->addWidget(row);
    };
    // A missing value and an empty one are treated alike. A login with only a password shows a
    // single masked row.
    if (username && !username->isEmpty())
        addRow(QStringLiteral("usernameRow"), l->vaultFieldUsername(), *username, false);
    if (password && !password->isEmpty())
        addRow(QStringLiteral("passwordRow"), l->vaultFieldPassword(), *password, true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(l->vaultQuickFillClose(), this);
    close->setObjectName(QStringLiteral("close"));
    close->setProperty(AppTheme::kVariantProperty, "text");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}
