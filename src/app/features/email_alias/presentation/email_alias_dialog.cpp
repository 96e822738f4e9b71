/*
 * Shows a dialog that requests an alias and lets the user copy it, replace it or use it. buildUi()
 * creates the widgets once; after that render() works out what is visible from m_busy, m_error,
 * m_alias, m_copied and the stored configuration. Code that changes one of these members calls
 * render() afterwards, as do the configuration subscription and the language binding. generate()
 * is a coroutine that may outlast the dialog, so it checks for that before touching members again.
 * Using an alias closes the dialog and then emits aliasChosen.
 */
#include "features/email_alias/presentation/email_alias_dialog.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/first_frame.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/value_chooser.h"
#include "core/theme/shapes.h"
#include "features/email_alias/domain/email_alias_notifier.h"
#include "features/email_alias/presentation/email_alias_settings_tile.h"
#include "features/email_alias/presentation/info_banner.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

} // namespace

EmailAliasDialog::EmailAliasDialog(ProviderContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("emailAliasDialog"));
    setMaximumWidth(kMaxWidth);
    setMinimumWidth(360);
    buildUi();
    // Has to follow buildUi(), because render() uses the widgets without null checks. A call that
    // comes before the first renderTexts() returns early, as m_l10n is still null.
    m_configSub = container.listen(emailAliasConfigProvider, [this](const auto &) { render(); });
    bindLocalizations(this, parent, [this](const AppLocalizations &l) { renderTexts(l); });
    // The guarded pointer turns null if the dialog is destroyed before the frame comes, and then
    // no alias is requested.
    QPointer<EmailAliasDialog> self(this);
    callAfterNextFrame(this, [self] {
        if (self)
            self->generate();
    });
}

EmailAliasDialog::~EmailAliasDialog() = default;

EmailAliasDialog *EmailAliasDialog::ask(ProviderContainer &container, QWidget *parent,
                                        std::function<void(QString)> onChosen)
{
    return ValueChooser::open(new EmailAliasDialog(container, parent), &EmailAliasDialog::aliasChosen,
                              std::move(onChosen));
}

void EmailAliasDialog::buildUi()
{
    const ColorScheme s = AppTheme::scheme();
    const ValueChooser::Heading heading = ValueChooser::heading(this, QStringLiteral("at-sign"), 17);
    QVBoxLayout *layout = heading.column;
    QHBoxLayout *header = heading.line;
    m_icon = heading.glyph;
    m_title = heading.title;
    m_title->setWordWrap(true);
    m_providerChip = new QLabel(this);
    m_providerChip->setObjectName(QStringLiteral("providerChip"));
    m_providerChip->setTextFormat(Qt::PlainText);
    ColorRoles::setRole(m_providerChip, ColorRoles::kChip);
    header->addWidget(m_providerChip);
    // Where the service is chosen, so that it can be set up without leaving the editor.
    m_settingsButton = new QToolButton(this);
    m_settingsButton->setObjectName(QStringLiteral("aliasSettings"));
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setIcon(SvgIcon::icon(QStringLiteral("settings"), s.onSurfaceVariant, 20));
    connect(m_settingsButton, &QToolButton::clicked, this, &EmailAliasDialog::openSettings);
    header->addWidget(m_settingsButton);

    // The two banners, the busy indicator and the alias area share this column. render() shows at
    // most one of them, and none when a configured dialog has no request, error or alias yet.
    m_notConfigured = new InfoBanner(this);
    m_notConfigured->setObjectName(QStringLiteral("notConfiguredBanner"));
    layout->addWidget(m_notConfigured);
    m_busyIndicator = new BusyIndicator(32, this);
    m_busyIndicator->setObjectName(QStringLiteral("busy"));
    layout->addWidget(m_busyIndicator, 0, Qt::AlignHCenter);
    m_errorBanner = new InfoBanner(this);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    layout->addWidget(m_errorBanner);

    m_aliasArea = new QWidget(this);
    m_aliasArea->setObjectName(QStringLiteral("aliasArea"));
    auto *aliasColumn = new QVBoxLayout(m_aliasArea);
    aliasColumn->setContentsMargins(0, 0, 0, 0);
    aliasColumn->setSpacing(6);
    m_generatedLabel = new QLabel(m_aliasArea);
    ColorRoles::setRole(m_generatedLabel, ColorRoles::kMuted);
    aliasColumn->addWidget(m_generatedLabel);
    auto *box = new QFrame(m_aliasArea);
    box->setObjectName(QStringLiteral("aliasBox"));
    Shapes::setShape(box, Shapes::kBox);
    ColorRoles::setRole(box, ColorRoles::kSurfaceHigh);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 10, 6, 10);
    m_aliasText = new QLabel(box);
    m_aliasText->setObjectName(QStringLiteral("aliasText"));
    // The address comes from an outside service. With the label's default automatic format, text
    // that looks like markup would be rendered as rich text instead of shown as it is.
    m_aliasText->setTextFormat(Qt::PlainText);
    m_aliasText->setWordWrap(true);
    m_aliasText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(15);
    mono.setWeight(QFont::DemiBold);
    m_aliasText->setFont(mono);
    ColorRoles::setRole(m_aliasText, ColorRoles::kAccent);
    boxRow->addWidget(m_aliasText, 1);
    m_copyButton = new QToolButton(box);
    m_copyButton->setObjectName(QStringLiteral("copy"));
    m_copyButton->setAutoRaise(true);
    connect(m_copyButton, &QToolButton::clicked, this, &EmailAliasDialog::copy);
    boxRow->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    aliasColumn->addWidget(box);
    layout->addWidget(m_aliasArea);

    const ValueChooser::Foot foot = ValueChooser::foot(this, layout);
    m_cancelButton = foot.cancel;
    m_useButton = foot.use;
    // Another alias, between Cancel and "use".
    m_regenerateButton = new QPushButton(this);
    m_regenerateButton->setObjectName(QStringLiteral("regenerate"));
    m_regenerateButton->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    m_regenerateButton->setIcon(SvgIcon::icon(QStringLiteral("refresh"), s.primary, 18));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press this
    // one and request another alias by accident.
    m_regenerateButton->setAutoDefault(false);
    foot.line->insertWidget(foot.line->indexOf(m_useButton), m_regenerateButton);
    connect(m_regenerateButton, &QPushButton::clicked, this, [this] {
        // render() hides the button during a request; this check also keeps a click from starting
        // a second one, since generate() has no such guard itself.
        if (!m_busy)
            generate();
    });
    connect(m_useButton, &QPushButton::clicked, this, [this] {
        if (!m_alias)
            return;
        // Copied first, because accept() emits signals whose receivers could run before
        // aliasChosen is sent. Receivers of aliasChosen find the dialog already accepted.
        const QString chosen = *m_alias;
        accept();
        Q_EMIT aliasChosen(chosen);
    });
}

void EmailAliasDialog::renderTexts(const AppLocalizations &l)
{
    // Kept for later render() calls, which happen without a language change. The object must
    // therefore stay alive until another call replaces the pointer.
    m_l10n = &l;
    setWindowTitle(l.emailAliasGenerate());
    setAccessibleName(l.emailAliasGenerate());
    m_title->setText(l.emailAliasGenerate());
    m_settingsButton->setToolTip(l.emailAliasSettingsTitle());
    m_settingsButton->setAccessibleName(l.emailAliasSettingsTitle());
    m_generatedLabel->setText(l.emailAliasGenerated());
    m_aliasText->setAccessibleName(l.emailAliasGenerated());
    m_copyButton->setToolTip(l.emailAliasCopy());
    m_copyButton->setAccessibleName(l.emailAliasCopy());
    m_cancelButton->setText(l.emailAliasCancel());
    m_cancelButton->setAccessibleName(l.emailAliasCancel());
    m_regenerateButton->setText(l.emailAliasRegenerate());
    m_regenerateButton->setAccessibleName(l.emailAliasRegenerate());
    m_useButton->setText(l.emailAliasUse());
    m_useButton->setAccessibleName(l.emailAliasUse());
    render();
}

void EmailAliasDialog::render()
{
    if (!m_l10n)
        return;
    const AppLocalizations &l = *m_l10n;
    const ColorScheme s = AppTheme::scheme();
    const std::optional<EmailAliasConfig> config = m_container.read(emailAliasConfigProvider).valueOrNull();
    // A configuration without a value, as while it is loading, counts as not configured here.
    const bool configured = config && config->isConfigured();

    // The chip needs only a provider, not a key. With a provider stored but no key, it names the
    // service while the body says that nothing is configured.
    m_providerChip->setVisible(config && config->provider);
    if (config && config->provider)
        m_providerChip->setText(emailAliasProviderLabel(*config->provider));

    // The first case that applies fills the body.
    m_notConfigured->hide();
    m_busyIndicator->hide();
    m_errorBanner->hide();
    m_aliasArea->hide();
    // The order matters because several conditions can hold at once. Suppose an alias was made and
    // another is requested: m_alias is still set while m_busy is true, so the busy indicator wins.
    // If that request fails, the error comes before the earlier alias.
    if (!configured) {
        m_notConfigured->present(QStringLiteral("settings"), ColorRoles::kPrimaryContainer,
                                 l.emailAliasNotConfigured());
    } else if (m_busy) {
        m_busyIndicator->show();
    } else if (m_error != ErrorKind::None) {
        m_errorBanner->present(QStringLiteral("error-circle"), ColorRoles::kErrorContainer,
                               m_error == ErrorKind::NotConfigured ? l.emailAliasNotConfigured()
                                                                   : l.emailAliasApiError());
    } else if (m_alias) {
        m_aliasText->setText(*m_alias);
        m_aliasArea->show();
    }
    m_copyButton->setIcon(m_copied ? SvgIcon::icon(QStringLiteral("check"), s.success, 18)
                                   : SvgIcon::icon(QStringLiteral("copy"), s.onSurfaceVariant, 18));
    m_regenerateButton->setVisible(configured && !m_busy);
    // Depends on m_alias alone, so an earlier alias can still be used while another is requested
    // or after that request failed.
    m_useButton->setVisible(m_alias.has_value());
    // The body parts differ in height, so the dialog is fitted again after showing and hiding
    // them.
    adjustSize();
}

QCoro::Task<> EmailAliasDialog::generate()
{
    // The request may finish after the dialog is gone. This pointer lives in the coroutine frame,
    // so it can still be tested then, whereas a member could not.
    QPointer<EmailAliasDialog> self(this);
    m_busy = true;
    // Clears the error of the last attempt; m_alias is left alone and is replaced only when a new
    // address arrives.
    m_error = ErrorKind::None;
    render();
    std::optional<GeneratedAlias> made;
    bool notConfigured = false;
    try {
        // A copy: the provider makes a new service when the configuration changes meanwhile.
        auto service = std::make_shared<EmailAliasService>(m_container.read(emailAliasServiceProvider));
        QCoro::Task<GeneratedAlias> making = service->generate();
        made = co_await making;
    } catch (...) {
        // Must be worked out inside the handler, where the current exception exists. Only this one
        // code is told apart; network failures, HTTP errors and empty answers all end up as
        // ApiError.
        notConfigured = hasFailureCode(std::current_exception(), u"email_alias_not_configured");
    }
    // Up to here only locals are used after the wait; members may be touched from this point on.
    if (!self)
        co_return;
    m_busy = false;
    if (made)
        m_alias = made->email;
    else
        m_error = notConfigured ? ErrorKind::NotConfigured : ErrorKind::ApiError;
    render();
}

void EmailAliasDialog::copy()
{
    if (!m_alias)
        return;
    // Runs on each click, even while the mark shows. Clicks at 0 ms and 1500 ms both write the
    // clipboard, but only the first starts the timer, which is set to 2000 ms.
    m_container.read(clipboardProvider).setText(*m_alias);
    if (m_copied)
        return; // the mark still ends two seconds after the first copy
    m_copied = true;
    render();
    m_copiedTimer = m_container.read(clockProvider).startTimer(std::chrono::milliseconds(kCopiedMarkMs), [this] {
        m_copied = false;
        render();
    });
}

void EmailAliasDialog::openSettings()
{
    // Being a child with delete-on-close, the settings dialog is freed when it closes or together
    // with this one. A configuration saved there comes back through m_configSub, which renders
    // again but requests no alias.
    auto *settings = new QDialog(this);
    settings->setObjectName(QStringLiteral("emailAliasSettingsDialog"));
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->setMinimumWidth(400);
    auto *column = new QVBoxLayout(settings);
    column->setContentsMargins(16, 16, 16, 16);
    auto *tile = new EmailAliasSettingsTile(m_container, settings);
    tile->setExpanded(true);
    column->addWidget(tile);
    bindLocalizations(settings, this, [settings](const AppLocalizations &l) {
        settings->setWindowTitle(l.emailAliasSettingsTitle());
        settings->setAccessibleName(l.emailAliasSettingsTitle());
    });
    // open() returns at once, so the alias dialog's own work, such as a running request, goes on
    // meanwhile.
    settings->open();
}
