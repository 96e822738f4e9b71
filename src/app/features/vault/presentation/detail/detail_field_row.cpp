/*
 * Makes the small building blocks of the detail panel: styled labels, icon buttons, section titles
 * and field rows. The widgets keep no state of their own: a field row shows what its content said
 * when it was built, so a value is revealed or hidden by building the row again. New widgets
 * belong to the parent given. Object names and the "glyph" property let other code find a part and
 * tell which icon it shows.
 */
#include "features/vault/presentation/detail/detail_field_row.h"

#include "core/widgets/svg_icon.h"
#include "core/theme/color_roles.h"
#include "core/widgets/divider.h"
#include "l10n/app_localizations.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QFont monospaceFont(int pixelSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 0 keeps the system's own size, as the mask in makeFieldRow() does.
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    return f;
}

QLabel *styleSmallText(QLabel *label, const char *colorRole, int pixelSize)
{
    label->setTextFormat(Qt::PlainText);
    // Starts from the label's present font, so family and weight stay and only the size changes.
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    ColorRoles::setRole(label, colorRole);
    return label;
}

QToolButton *makeIconButton(const QString &objectName, const QString &icon, const QColor &color, const QString &tooltip,
                            QWidget *parent, int size)
{
    auto *b = new QToolButton(parent);
    styleIconButton(b, objectName, icon, color, tooltip, size);
    return b;
}

// Sets every part of the look on each call, so a toggling button can be given its other icon and
// tooltip by calling this again.
void styleIconButton(QToolButton *b, const QString &objectName, const QString &icon, const QColor &color,
                     const QString &tooltip, int size)
{
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setIcon(SvgIcon::icon(icon, color, size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setProperty("glyph", icon);
}

QWidget *makeSectionTitle(const QString &text, const ColorScheme &, QWidget *parent)
{
    // The text itself is put in capitals, so text() of the label gives those too.
    auto *title = new QLabel(text.toUpper(), parent);
    title->setObjectName(QStringLiteral("sectionTitle"));
    QFont f = title->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(f);
    ColorRoles::setRole(title, ColorRoles::kMuted);
    return title;
}

QWidget *makeFieldRow(const FieldRowContent &content, const ColorScheme &scheme, const AppLocalizations &l,
                      QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("field_") + content.key);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    auto *label = new QLabel(content.label, row);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPixelSize(11);
    label->setFont(small);
    ColorRoles::setRole(label, ColorRoles::kMuted);
    column->addWidget(label);

    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    const QString mask = content.mask.isEmpty() ? kFieldMask : content.mask;
    // While obscured, the label holds only the mask and never the value, so the value cannot be
    // read from the widget either.
    auto *value = new QLabel(content.obscured ? mask : content.value, row);
    value->setObjectName(QStringLiteral("value"));
    value->setTextFormat(Qt::PlainText);
    // A secret selected with the mouse would go to the X11 primary selection, out of reach of
    // the clipboard service that empties it: its copy button is the one way out.
    if (!content.reveal)
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    // Only the mask is set in the fixed-width font; a revealed value keeps the label's usual one.
    if (content.obscured)
        value->setFont(monospaceFont());
    line->addWidget(value, 1);
    if (content.reveal) {
        QToolButton *reveal = makeIconButton(
            QStringLiteral("reveal"), content.obscured ? QStringLiteral("eye") : QStringLiteral("eye-off"),
            scheme.onSurfaceVariant, content.obscured ? l.vaultShowValue() : l.vaultHideValue(), row);
        // Name and tooltip are the same in every row; the field's label tells a screen reader
        // which value the button belongs to.
        reveal->setAccessibleDescription(content.label);
        // The function is copied into the connection, so `content` need not outlive this call, and
        // the connection ends with the row.
        QObject::connect(reveal, &QToolButton::clicked, row, content.reveal);
        line->addWidget(reveal);
    }
    // Does not depend on `obscured`: a hidden value can be copied without being shown.
    if (content.copy) {
        QToolButton *copy = makeIconButton(QStringLiteral("copy"), QStringLiteral("copy"), scheme.onSurfaceVariant,
                                           l.commonCopy(), row);
        copy->setAccessibleDescription(content.label);
        QObject::connect(copy, &QToolButton::clicked, row, content.copy);
        line->addWidget(copy);
    }
    column->addLayout(line);
    column->addSpacing(6);
    column->addWidget(newDivider(Qt::Horizontal, row));
    return row;
}
