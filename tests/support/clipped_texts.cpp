/*
 * Measures the text of labels, buttons and empty fields against the room their widgets give it,
 * and reports what does not fit. clippedTexts walks the widget tree and hands each visible widget
 * to the check for its type; a check gives back a finished line built by describe, or nullopt when
 * nothing is cut. clippedLabels is the narrower query for wrapped labels and shares cutLines with
 * the label check. Sizes are read as they are at the call, so the layout must have settled first.
 */
#include "support/clipped_texts.h"

#include "core/widgets/elided_label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>
#include <optional>

namespace {

QString describe(const QWidget *widget, const QString &text, const QString &what)
{
    // Stays empty when no ancestor has a name.
    QString place;
    for (const QWidget *up = widget->parentWidget(); up && place.isEmpty(); up = up->parentWidget())
        place = up->objectName();
    // All five strings go in through one arg call, so a "%1" inside the widget's own text is not
    // taken for a place to fill, as it could be with chained calls.
    return QStringLiteral("%1#%2 in %3 \"%4\": %5")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), place, text, what);
}

QString tooNarrow(int needed, int room)
{
    return QStringLiteral("%1 px of text in %2 px").arg(needed).arg(room);
}

bool isRich(const QLabel *label)
{
    // An AutoText label chooses its format from the text, so the same Qt test is used here:
    // "<b>Hi</b>" counts as rich, "a < b" as plain.
    return label->textFormat() == Qt::RichText
           || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The width a one-line label's text takes, as the label lays it out.
int textWidth(const QLabel *label)
{
    // Line breaks count here, so the width is that of the widest line.
    if (!isRich(label))
        return label->fontMetrics().size(0, label->text()).width();
    QTextDocument document;
    // A QTextDocument has a margin of its own by default, which would be added to the text's
    // width.
    document.setDocumentMargin(0);
    document.setDefaultFont(label->font());
    document.setHtml(label->text());
    return int(std::ceil(document.idealWidth()));
}

// A wrapped label lower than its lines at its width: "<height> of <needed>".
std::optional<QPair<int, int>> cutLines(const QLabel *label)
{
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed)
        return qMakePair(label->height(), needed);
    return std::nullopt;
}

// The eliding test comes before the size tests because such a label's text() is already shortened
// and would fit.
std::optional<QString> clippedLabel(const QLabel *label)
{
    if (label->text().isEmpty())
        return std::nullopt;
    // An eliding label allowed two lines breaks its text at a blank: that is no cut.
    if (const auto *elided = dynamic_cast<const ElidedLabel *>(label);
        elided && QString(elided->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')) != elided->fullText())
        return describe(label, elided->fullText(), QStringLiteral("elided to \"%1\"").arg(label->text()));
    // Wrapped text is judged by height alone; measured as a single line it could exceed the width
    // without being cut.
    if (label->wordWrap()) {
        if (const auto cut = cutLines(label))
            return describe(label, label->text(),
                            QStringLiteral("%1 px high for %2 px of lines").arg(cut->first).arg(cut->second));
        return std::nullopt;
    }
    // The margin takes room on both sides, the indent only at the aligned edge: 200 px with margin
    // 4 and indent 10, aligned left, leave 182.
    int room = label->contentsRect().width() - 2 * label->margin();
    if (label->indent() > 0 && (label->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        room -= label->indent();
    const int needed = textWidth(label);
    if (needed > room)
        return describe(label, label->text(), tooNarrow(needed, room));
    return std::nullopt;
}

// A push button's text and icon against the room inside its border and padding.
std::optional<QString> clippedPushButton(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // The mnemonic flag keeps the marker out of the width: "&Save" is measured as "Save".
    int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (!button->icon().isNull())
        needed += button->iconSize().width() + 4;
    if (needed > room)
        return describe(button, button->text(), tooNarrow(needed, room));
    return std::nullopt;
}

// Apart from push buttons, the two widths in a finding are those of the whole button, not of its
// text alone.
std::optional<QString> clippedButton(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return clippedPushButton(push);
    // An icon-only tool button can carry a text it does not paint, so there is nothing to cut.
    if (const auto *tool = qobject_cast<const QToolButton *>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return std::nullopt;
    // Check boxes, radio buttons and tool buttons: their size hint is indicator or icon,
    // spacing and the whole text.
    if (button->sizeHint().width() > button->width())
        return describe(button, button->text(), tooNarrow(button->sizeHint().width(), button->width()));
    return std::nullopt;
}

// An empty field's placeholder against the room its text has: inside the frame and padding,
// the text margins, and the buttons the field holds at its sides.
std::optional<QString> clippedPlaceholder(const QLineEdit *edit)
{
    if (!edit->text().isEmpty() || edit->placeholderText().isEmpty())
        return std::nullopt;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    room = room.marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0); // QLineEdit's own margin
    for (const QWidget *side : edit->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!side->isVisible())
            continue;
        // The child's centre decides which side it narrows. In a 200 px field, a button over x 176
        // to 195 has its centre at 185, so the room ends at 175 at the latest; with several on one
        // side the innermost counts.
        if (side->geometry().center().x() < edit->width() / 2)
            room.setLeft(qMax(room.left(), side->geometry().right() + 1));
        else
            room.setRight(qMin(room.right(), side->geometry().left() - 1));
    }
    const int needed = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
    if (needed > room.width())
        return describe(edit, edit->placeholderText(), tooNarrow(needed, room.width()));
    return std::nullopt;
}

// An empty multi-line field's placeholder, which wraps, against its viewport's height: the
// field draws it from the document margin at the top left.
std::optional<QString> clippedPlaceholder(const QPlainTextEdit *edit)
{
    if (!edit->document()->isEmpty() || edit->placeholderText().isEmpty())
        return std::nullopt;
    const int margin = int(edit->document()->documentMargin());
    const QRect room = edit->viewport()->rect().adjusted(margin, margin, 0, 0);
    // The very tall rectangle lets the wrapped text take its full height at this width.
    const int needed = edit->fontMetrics()
                           .boundingRect(QRect(room.topLeft(), QSize(room.width(), 100000)),
                                         Qt::AlignTop | Qt::TextWordWrap, edit->placeholderText())
                           .height();
    if (needed > room.height())
        return describe(edit, edit->placeholderText(),
                        QStringLiteral("%1 px high for %2 px of lines").arg(room.height()).arg(needed));
    return std::nullopt;
}

} // namespace

QStringList clippedLabels(QWidget *root)
{
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // Visibility is asked relative to root, so this also works while root itself is not shown;
        // clippedTexts needs the widgets really on screen.
        if (!label->isVisibleTo(root) || !label->wordWrap() || label->text().isEmpty())
            continue;
        if (const auto cut = cutLines(label))
            found << QStringLiteral("%1 \"%2\": %3 of %4 px")
                         .arg(label->objectName(), label->text())
                         .arg(cut->first)
                         .arg(cut->second);
    }
    return found;
}

QStringList clippedTexts(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out root itself.
    widgets.prepend(root);
    QStringList found;
    for (const QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible())
            continue;
        // The casts match subclasses too, so check boxes arrive as QAbstractButton; other kinds of
        // widget give no finding.
        std::optional<QString> finding;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            finding = clippedLabel(label);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            finding = clippedButton(button);
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            finding = clippedPlaceholder(edit);
        else if (const auto *multiLine = qobject_cast<const QPlainTextEdit *>(widget))
            finding = clippedPlaceholder(multiLine);
        if (finding)
            found << *finding;
    }
    return found;
}
