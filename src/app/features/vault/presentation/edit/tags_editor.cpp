#include "features/vault/presentation/edit/tags_editor.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TagsEditor::TagsEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tags"));
    const ColorScheme s = AppTheme::scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_heading = new QLabel(this);
    ColorRoles::setRole(m_heading, ColorRoles::kMuted);
    column->addWidget(m_heading);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("chips"));
    new FlowLayout(m_chips);
    column->addWidget(m_chips);
    auto *row = new QHBoxLayout;
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("tagInput"));
    m_input->setInputMethodHints(Qt::ImhNoPredictiveText);
    row->addWidget(m_input, 1);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addTag"));
    m_add->setAutoRaise(true);
    m_add->setIcon(SvgIcon::icon(QStringLiteral("plus"), s.primary, 18));
    row->addWidget(m_add);
    column->addLayout(row);
    connect(m_input, &QLineEdit::returnPressed, this, &TagsEditor::add);
    connect(m_add, &QToolButton::clicked, this, &TagsEditor::add);
    renderChips();
}

void TagsEditor::setTexts(const QString &heading, const QString &placeholder)
{
    m_heading->setText(heading);
    m_input->setPlaceholderText(placeholder);
    m_add->setToolTip(placeholder);
    m_add->setAccessibleName(placeholder);
    m_input->setAccessibleName(placeholder);
}

void TagsEditor::setTags(const QStringList &tags)
{
    m_tags = tags;
    renderChips();
}

void TagsEditor::add()
{
    const QString tag = m_input->text().trimmed().toLower();
    m_input->clear();
    if (tag.isEmpty() || m_tags.contains(tag))
        return;
    Q_EMIT tagsChanged(m_tags + QStringList{tag});
}

void TagsEditor::renderChips()
{
    QLayout *flow = m_chips->layout();
    // A chip may be the sender of the change that led here: it goes once its signal has returned.
    while (QLayoutItem *item = flow->takeAt(0)) {
        QWidget *chip = item->widget();
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
        delete item;
    }
    const ColorScheme s = AppTheme::scheme();
    for (const QString &tag : std::as_const(m_tags)) {
        auto *chip = new QToolButton(m_chips);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setText(tag);
        chip->setIcon(SvgIcon::icon(QStringLiteral("close"), s.onSurfaceVariant, 14));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setLayoutDirection(Qt::RightToLeft);
        ColorRoles::setRole(chip, ColorRoles::kChip);
        flow->addWidget(chip);
        connect(chip, &QToolButton::clicked, this, [this, tag] {
            QStringList rest = m_tags;
            rest.removeAll(tag);
            Q_EMIT tagsChanged(rest);
        });
    }
    m_chips->setVisible(!m_tags.isEmpty());
}
