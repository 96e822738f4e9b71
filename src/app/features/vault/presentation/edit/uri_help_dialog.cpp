#include "features/vault/presentation/edit/uri_help_dialog.h"

#include "core/services/uri_templates.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/divider.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

UriHelpDialog::UriHelpDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("uriHelpDialog"));
    setMinimumWidth(420);
    const ColorScheme s = AppTheme::scheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("help"), s.primary, 24, devicePixelRatioF()));
    titleRow->addWidget(icon);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setFont(AppTheme::titleFont(18));
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_body = new QLabel(content);
    m_body->setObjectName(QStringLiteral("helpBody"));
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_body);
    column->addWidget(newDivider(Qt::Horizontal, content));

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(8);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    for (int i = 0; i < kUriTemplates.size(); ++i) {
        const UriTemplate &t = kUriTemplates[i];
        auto *glyph = new QLabel(content);
        glyph->setPixmap(SvgIcon::pixmap(t.icon, s.primary, 20, devicePixelRatioF()));
        auto *label = new QLabel(t.label, content);
        QFont semiBold = label->font();
        semiBold.setWeight(QFont::DemiBold);
        label->setFont(semiBold);
        auto *scheme = new QLabel(t.scheme + QStringLiteral("://"), content);
        scheme->setObjectName(QStringLiteral("scheme_") + t.scheme);
        scheme->setFont(mono);
        ColorRoles::setRole(scheme, ColorRoles::kMuted);
        rows->addWidget(glyph, i, 0);
        rows->addWidget(label, i, 1);
        rows->addWidget(scheme, i, 2);
    }
    rows->setColumnStretch(2, 1);
    column->addLayout(rows);
    column->addStretch();

    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
}

UriHelpDialog *UriHelpDialog::showOver(QWidget *parent)
{
    auto *dialog = new UriHelpDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void UriHelpDialog::renderTexts(const AppLocalizations &l)
{
    m_title->setText(l.uriTemplateHelpTitle());
    setWindowTitle(l.uriTemplateHelpTitle());
    setAccessibleName(l.uriTemplateHelpTitle());
    m_body->setText(l.uriTemplateHelpBody());
    m_scroll->setAccessibleName(l.uriTemplateHelpTitle());
}
