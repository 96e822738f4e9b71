#include "features/server_config/presentation/server_setup_page.h"

#include "core/config/server_config_notifier.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/l10n/localization_scope.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/initial_focus.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
#include "features/lan_discovery/presentation/lan_discovery_tile.h"
#include "features/server_config/data/connectivity_check.h"
#include "features/server_config/presentation/connectivity_panel.h"
#include "features/server_config/presentation/server_setup_validation.h"
#include "features/server_config/presentation/server_url_field.h"
#include "l10n/app_localizations.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

const QColor kUnreachableRed(0xd3, 0x2f, 0x2f);

QLabel *errorLabel(const char *objectName, QWidget *parent)
{
    auto label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kUnreachableRed.name()));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showError(QLabel *label, bool invalid, const QString &message)
{
    label->setText(message);
    label->setVisible(invalid);
}

} // namespace

ServerSetupPage::ServerSetupPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("serverSetupPage"));
    // Parented at once so that the LAN card finds the catalogue; the scroll column adopts it below.
    auto form = new QWidget(this);
    auto column = new QVBoxLayout(form);
    column->setSpacing(8);

    m_title = new QLabel(form);
    m_title->setObjectName(QStringLiteral("serverSetupTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    auto heading = new QHBoxLayout;
    auto serverIcon = new QLabel(form);
    serverIcon->setPixmap(SvgIcon::icon(QStringLiteral("server"), this).pixmap(20, 20));
    heading->addWidget(serverIcon);
    m_sectionLabel = new QLabel(form);
    heading->addWidget(m_sectionLabel, 1);
    column->addLayout(heading);

    m_internalUrl = new ServerUrlField(QStringLiteral("internalUrl"), form);
    column->addWidget(m_internalUrl);

    column->addWidget(new LanDiscoveryTile(
        m_container, [this](const QString &url) { m_internalUrl->setText(url); }, form));

    m_externalUrl = new ServerUrlField(QStringLiteral("externalUrl"), form);
    column->addWidget(m_externalUrl);

    m_pinLabel = new QLabel(form);
    column->addWidget(m_pinLabel);
    auto pinRow = new QHBoxLayout;
    auto certIcon = new QLabel(form);
    certIcon->setPixmap(SvgIcon::icon(QStringLiteral("shield-check"), this).pixmap(20, 20));
    pinRow->addWidget(certIcon, 0, Qt::AlignTop);
    m_pin = new QPlainTextEdit(form);
    m_pin->setObjectName(QStringLiteral("pinField"));
    m_pin->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pin->setTabChangesFocus(true);
    m_pin->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    const int lineHeight = m_pin->fontMetrics().lineSpacing();
    m_pin->setFixedHeight(2 * lineHeight + 2 * int(m_pin->document()->documentMargin()) + 4);
    pinRow->addWidget(m_pin, 1);
    m_pinClear = new QToolButton(form);
    m_pinClear->setObjectName(QStringLiteral("pinClearButton"));
    m_pinClear->setIcon(SvgIcon::icon(QStringLiteral("close"), this));
    m_pinClear->setAutoRaise(true);
    connect(m_pinClear, &QToolButton::clicked, m_pin, &QPlainTextEdit::clear);
    connect(m_pin, &QPlainTextEdit::textChanged, this,
            [this] { m_pinClear->setVisible(!m_pin->toPlainText().isEmpty()); });
    m_pinClear->hide();
    pinRow->addWidget(m_pinClear, 0, Qt::AlignTop);
    column->addLayout(pinRow);
    m_pinError = errorLabel("pinError", form);
    column->addWidget(m_pinError);
    auto helpRow = new QHBoxLayout;
    auto infoIcon = new QLabel(form);
    infoIcon->setPixmap(SvgIcon::icon(QStringLiteral("info"), this).pixmap(16, 16));
    helpRow->addWidget(infoIcon, 0, Qt::AlignTop);
    m_pinHelp = new QLabel(form);
    m_pinHelp->setWordWrap(true);
    helpRow->addWidget(m_pinHelp, 1);
    column->addLayout(helpRow);

    m_testButton = new QPushButton(form);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    connect(m_testButton, &QPushButton::clicked, this, &ServerSetupPage::testConnectivity);
    column->addWidget(m_testButton);

    m_panel = new ConnectivityPanel(form);
    column->addWidget(m_panel);

    m_saveButton = new QPushButton(form);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &ServerSetupPage::save);
    column->addWidget(m_saveButton);
    m_saveErrorLabel = errorLabel("saveError", form);
    column->addWidget(m_saveErrorLabel);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThemedBackground(new CenteredScrollLayout(form)));

    const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull();
    if (config) {
        m_internalUrl->setText(config->internalUrl().value_or(QString()));
        m_externalUrl->setText(config->externalUrl().value_or(QString()));
        m_pin->setPlainText(config->pinnedCertSha256().value_or(QString()));
        if (config->hasAnyUrl()) {
            QTimer::singleShot(0, this, &ServerSetupPage::testConnectivity);
        }
    }

    focusOnShow(this, [this] { return m_internalUrl->edit(); });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
    render();
}

ServerSetupPage::~ServerSetupPage() = default;

bool ServerSetupPage::validate()
{
    m_validated = true;
    render();
    const bool internalValid = m_internalUrl->validate(AppLocalizations::of(this)->serverUrlInvalid());
    const bool externalValid = m_externalUrl->validate(AppLocalizations::of(this)->serverUrlInvalid());
    return internalValid && externalValid && isValidCertificatePin(m_pin->toPlainText());
}

void ServerSetupPage::testConnectivity()
{
    if (m_testing || !validate())
        return;
    m_testing = true;
    m_result.reset();
    render();

    startConnectivityCheck(this, m_container, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(),
                           [this](const ConnectivityResult &result) {
                               m_result = result;
                               m_testing = false;
                               render();
                           });
}

void ServerSetupPage::save()
{
    if (m_saving || !validate())
        return;
    m_saving = true;
    m_saveError.clear();
    render();

    const QString pin = m_pin->toPlainText().trimmed();
    ServerConfigNotifier &notifier = m_container.read(serverConfigProvider.notifier);
    [](QPointer<ServerSetupPage> self, ServerConfigNotifier *notifier, QString internalUrl, QString externalUrl,
       QString pin) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            if (pin.isEmpty())
                co_await notifier->save(internalUrl, externalUrl, std::nullopt, true);
            else
                co_await notifier->save(internalUrl, externalUrl, pin);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->m_saving = false;
        const auto l = LocalizationScope::localizationsNear(self);
        self->m_saveError = failure && l ? failureText(*l, failure) : QString();
        self->render();
    }(QPointer<ServerSetupPage>(this), &notifier, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(), pin);
}

void ServerSetupPage::render()
{
    const auto l10n = AppLocalizations::of(this);
    m_title->setText(l10n->serverSetupTitle());
    m_sectionLabel->setText(l10n->serverSectionLabel());
    m_internalUrl->setTexts(l10n->serverInternalUrlLabel(), l10n->serverInternalUrlHint());
    m_externalUrl->setTexts(l10n->serverExternalUrlLabel(), l10n->serverExternalUrlHint());
    m_pinLabel->setText(l10n->certPinningLabel());
    m_pin->setPlaceholderText(l10n->certPinningHint());
    m_pinHelp->setText(l10n->certPinningHelp());
    m_pin->setAccessibleName(l10n->certPinningLabel());
    m_pinClear->setToolTip(l10n->commonClear());
    m_pinClear->setAccessibleName(l10n->commonClear());

    // The messages of the last validation stay until the next one.
    if (m_validated) {
        showError(m_pinError, !isValidCertificatePin(m_pin->toPlainText()), l10n->certPinningInvalid());
        m_validated = false;
    }

    m_testButton->setEnabled(!m_testing);
    m_testButton->setText(m_testing ? l10n->serverTestInProgress() : l10n->serverTestConnectivity());
    m_testButton->setIcon(m_testing ? SvgIcon::icon(QStringLiteral("refresh"), this)
                                    : SvgIcon::icon(QStringLiteral("wifi"), this));

    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? QStringLiteral("…") : l10n->commonSave());
    showError(m_saveErrorLabel, !m_saveError.isEmpty(), m_saveError);

    renderPanel();
}

void ServerSetupPage::renderPanel()
{
    m_panel->render(m_result, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(),
                    *AppLocalizations::of(this));
}
