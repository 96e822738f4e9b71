#include "features/vault/presentation/edit/uri_template_dialog.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/dialog_buttons.h"
#include "core/widgets/divider.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/vault/presentation/edit/edit_field.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 412;

// As tall as the content at the dialog's width, so that the dialog fits it; a content taller
// than the screen leaves room for the title and the buttons, and scrolls.
class FittedScrollArea : public QScrollArea
{
public:
    explicit FittedScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedWidth(kContentWidth);
        setWidget(content);
        content->installEventFilter(this);
    }

    QSize sizeHint() const override
    {
        const int room = screen() ? screen()->availableGeometry().height() - 240 : 600;
        return QSize(kContentWidth, qBound(0, widget()->heightForWidth(kContentWidth), qMax(200, room)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // New inputs or a shown preview: the dialog takes the new height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

UriTemplateDialog::UriTemplateDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("uriTemplateDialog"));
    const ColorScheme s = AppTheme::scheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    // As large as the content: a resizable window would get a resize handle and empty room.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setFont(AppTheme::titleFont(18));
    layout->addWidget(m_title);

    // Everything between the title and the actions scrolls on a short window.
    auto *content = m_content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *chipBox = new QWidget(content);
    auto *chips = new FlowLayout(chipBox, 8);
    for (int i = 0; i < kUriTemplates.size(); ++i) {
        const UriTemplate &t = kUriTemplates[i];
        auto *chip = new QPushButton(SvgIcon::icon(t.icon, s.onSurfaceVariant, 18), t.label, chipBox);
        chip->setObjectName(QStringLiteral("template_") + t.scheme);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setAccessibleName(t.label);
        Shapes::setShape(chip, Shapes::kOptionChip);
        chips->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, i] { selectTemplate(i); });
        m_chips.append(chip);
    }
    column->addWidget(chipBox);
    m_divider = newDivider(Qt::Horizontal, content);
    m_divider->hide();
    column->addWidget(m_divider);
    m_inputsLayout = new QVBoxLayout;
    m_inputsLayout->setSpacing(10);
    column->addLayout(m_inputsLayout);
    m_previewBox = new QFrame(content);
    m_previewBox->setObjectName(QStringLiteral("previewBox"));
    Shapes::setShape(m_previewBox, Shapes::kSmallBox);
    ColorRoles::setRole(m_previewBox, ColorRoles::kPrimaryContainer);
    auto *previewRow = new QVBoxLayout(m_previewBox);
    previewRow->setContentsMargins(12, 8, 12, 8);
    m_preview = new QLabel(m_previewBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_preview->setFont(mono);
    previewRow->addWidget(m_preview);
    m_previewBox->hide();
    column->addWidget(m_previewBox);

    auto *scroll = m_scroll = new FittedScrollArea(content, this);
    scroll->setObjectName(QStringLiteral("scroll"));
    layout->addWidget(scroll);

    // Texts follow in renderTexts, with the language.
    m_ok = addDialogButtons(this, layout, QString(), QStringLiteral("cancel"), QString(), QStringLiteral("ok"));
    m_cancel = findChild<QPushButton *>(QStringLiteral("cancel"));

    refresh();
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
}

UriTemplateDialog *UriTemplateDialog::ask(QWidget *parent, std::function<void(QString)> onUri)
{
    auto *dialog = new UriTemplateDialog(parent);
    launchReported(answer(dialog, std::move(onUri)), QStringLiteral("URI template"));
    return dialog;
}

QCoro::Task<> UriTemplateDialog::answer(QPointer<UriTemplateDialog> dialog, std::function<void(QString)> onUri)
{
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int result = co_await answering;
    // OK is enabled only while the inputs compose a URI.
    std::optional<QString> uri;
    if (dialog) {
        if (result == QDialog::Accepted)
            uri = dialog->build();
        dialog->deleteLater();
    }
    if (uri)
        onUri(*uri);
}

QString UriTemplateDialog::labelFor(UriTemplateField field) const
{
    if (!m_l10n)
        return QString();
    switch (field) {
    case UriTemplateField::Host: return m_l10n->uriTemplateHost();
    case UriTemplateField::Port: return m_l10n->uriTemplatePort();
    case UriTemplateField::Username: return m_l10n->uriTemplateUsername();
    case UriTemplateField::DeviceId: return m_l10n->uriTemplateDeviceId();
    }
    return QString();
}

void UriTemplateDialog::selectTemplate(int index)
{
    if (index < 0 || index >= kUriTemplates.size())
        return;
    qDeleteAll(m_inputs);
    m_inputs.clear();
    const UriTemplate &t = kUriTemplates[index];
    for (const UriTemplateField field : t.fields) {
        const bool port = field == UriTemplateField::Port;
        auto *input = new EditField(labelFor(field), false, 1, port ? EditField::Kind::Number : EditField::Kind::Text,
                                    m_content);
        input->setObjectName(QStringLiteral("input_%1").arg(int(field)));
        input->lineEdit()->setAccessibleName(labelFor(field));
        if (port && t.defaultPort)
            input->setHint(*t.defaultPort);
        connect(input, &EditField::textChanged, this, &UriTemplateDialog::refresh);
        m_inputsLayout->addWidget(input);
        m_inputs.insert(field, input);
    }
    m_selected = index;
    refresh();
    if (!t.fields.isEmpty())
        m_inputs.value(t.fields.first())->lineEdit()->setFocus();
}

std::optional<QString> UriTemplateDialog::build() const
{
    if (!m_selected)
        return std::nullopt;
    UriTemplateInputs typed;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it)
        typed.insert(it.key(), it.value()->text());
    return composeUri(kUriTemplates[*m_selected], typed);
}

void UriTemplateDialog::refresh()
{
    const QString selectedScheme = m_selected ? kUriTemplates[*m_selected].scheme : QString();
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool on = kUriTemplates[i].scheme == selectedScheme;
        m_chips[i]->setChecked(on);
        m_chips[i]->setProperty(AppTheme::kVariantProperty, on ? QStringLiteral("tonal") : QStringLiteral("outlined"));
        AppTheme::repolish(m_chips[i]);
    }
    m_divider->setVisible(m_selected.has_value());
    const std::optional<QString> uri = build();
    m_preview->setText(uri.value_or(QString()));
    m_previewBox->setVisible(uri.has_value());
    m_ok->setEnabled(uri.has_value());
}

void UriTemplateDialog::renderTexts(const AppLocalizations &l)
{
    m_l10n = &l;
    m_title->setText(l.uriTemplateTitle());
    setWindowTitle(l.uriTemplateTitle());
    setAccessibleName(l.uriTemplateTitle());
    m_scroll->setAccessibleName(l.uriTemplateTitle());
    for (QPushButton *button : {m_cancel, m_ok}) {
        button->setText(button == m_ok ? l.commonOk() : l.commonCancel());
        button->setAccessibleName(button->text());
    }
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        it.value()->setLabel(labelFor(it.key()));
        it.value()->lineEdit()->setAccessibleName(labelFor(it.key()));
    }
}
