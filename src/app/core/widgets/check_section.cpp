/*
 * Fills a card from a plain description of a check: error line, check button, clean line or
 * findings, in that order. The widgets are made for the state passed in and are not updated later,
 * so a new state means filling the card again. It appends to the card's content without clearing
 * it, so the caller empties the card before a refill.
 */
#include "core/widgets/check_section.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/check_button.h"
#include "core/widgets/expandable_card.h"
#include "core/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QWidget *statusLine(const QString &icon, const QColor &colour, const QString &text, const QString &objectName,
                    QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *mark = new QLabel(line);
    // The glyph is drawn for the line's pixel ratio at this moment, in a colour fixed in its
    // pixels.
    mark->setPixmap(SvgIcon::pixmap(icon, colour, 18, line->devicePixelRatioF()));
    auto *label = new QLabel(text, line);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return line;
}

void fillCheckSection(ExpandableCard *card, const CheckSectionContent &c, std::function<void()> check,
                      const std::function<void(QVBoxLayout *)> &addFindings)
{
    const ColorScheme s = AppTheme::scheme();
    QVBoxLayout *content = card->content();
    // Shared by the first check and the repeated one, which differ in their icon; the object name
    // and the click handler stay the same. While a check runs the button is disabled and so emits
    // no clicks.
    const auto button = [&](const QString &icon) {
        auto *b = new CheckButton(c.buttonText, icon, c.checking, c.busyText, card);
        b->setObjectName(c.name + QStringLiteral("CheckButton"));
        // With the card as context, the connection ends when the card is destroyed.
        QObject::connect(b, &QPushButton::clicked, card, check);
        content->addWidget(b);
    };
    if (c.error) {
        QWidget *line = statusLine(QStringLiteral("warning"), s.error, *c.error, c.name + QStringLiteral("Error"),
                                   card);
        ColorRoles::setRole(line->findChild<QLabel *>(), ColorRoles::kErrorText);
        content->addWidget(line);
    }
    if (!c.checked || c.found == 0)
        button(c.buttonIcon);
    // After a check without findings, both this and the condition above hold: the button comes
    // first, the clean line below it.
    if (c.checked && c.found == 0)
        content->addWidget(statusLine(QStringLiteral("check-circle"), toneColor(Tone::Green, s.dark), c.cleanText,
                                      c.name + QStringLiteral("Clean"), card));
    if (c.found > 0) {
        // Called at once, within this function, so the callback may refer to the caller's local
        // variables.
        addFindings(content);
        button(QStringLiteral("refresh"));
    }
    // A card with 3 findings or an error opens by itself; a clean or unchecked one is collapsed.
    card->setExpanded(c.found > 0 || c.error.has_value());
}
