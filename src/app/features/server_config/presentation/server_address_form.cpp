/*
 * Builds the server address form and runs its two asynchronous actions, the connectivity test and
 * the save. The constructor creates the widgets, fills them from the stored configuration and then
 * binds the language. Both actions take the same path: a busy flag blocks a second start,
 * validate() checks the fields, render() shows the busy state, and the completion step clears the
 * flag and renders again. Button states, the save error and the result panel are drawn in render()
 * from the members, so a change to those members needs a render() after it. The pin widgets and
 * the save error label exist only for Kind::Setup and are null otherwise.
 */
#include "features/server_config/presentation/server_address_form.h"

#include "core/config/server_config_notifier.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/button_icon.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/lan_discovery/presentation/lan_discovery_tile.h"
#include "features/server_config/data/connectivity_check.h"
#include "features/server_config/presentation/connectivity_panel.h"
#include "features/server_config/presentation/server_setup_validation.h"
#include "features/server_config/presentation/server_url_field.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *serverFormErrorLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    ColorRoles::setRole(label, ColorRoles::kErrorText);
    label->setWordWrap(true);
    // Hidden, the label takes no room in the layout until an error makes it visible.
    label->hide();
    return label;
}

// Keeps a multi-line field exactly `lines` lines high inside its frame and the style sheet's
// padding, whatever font and padding are in force: a height counted from the font alone left
// room for one line, and a two-line placeholder was cut.
class LinesHigh : public QObject
{
public:
    // The field becomes the parent and so owns the filter, which is why buildPin() can create one
    // without keeping the pointer.
    LinesHigh(QPlainTextEdit *edit, int lines)
        : QObject(edit), m_edit(edit), m_viewport(edit->viewport()), m_lines(lines)
    {
        m_viewport->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport's resize comes after the field has placed it inside its frame. Compared
        // with the viewport kept from the start: the field may be half destroyed when the last
        // events of its viewport come.
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            // Height of the text alone: with a line spacing of 17, a document margin of 4 and two
            // lines, this is 2 * 17 + 2 * 4 = 42.
            const int wanted = m_lines * m_edit->fontMetrics().lineSpacing()
                               + 2 * int(m_edit->document()->documentMargin());
            const int viewport = m_edit->viewport()->height();
            // Correcting the outer height by the difference keeps frame and padding without having
            // to know them: an outer height of 48 with a viewport of 36 and 42 wanted becomes 54.
            // The resize this causes finds the viewport at the wanted height, so the correction
            // stops.
            if (viewport != wanted)
                m_edit->setFixedHeight(m_edit->height() + wanted - viewport);
        }
        // The event is only observed; the viewport still has to handle its own resize.
        return false;
    }

private:
    QPlainTextEdit *m_edit;
    QWidget *m_viewport;
    int m_lines;
};

} // namespace

ServerAddressForm::ServerAddressForm(ProviderContainer &container, Kind kind, QWidget *parent)
    : QWidget(parent), m_container(container), m_kind(kind)
{
    setObjectName(QStringLiteral("serverAddressForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_internalUrl = new ServerUrlField(QStringLiteral("internalUrl"), this);
    column->addWidget(m_internalUrl);
    // A server picked on the LAN replaces the internal address only; nothing is stored yet.
    column->addWidget(new LanDiscoveryTile(
        m_container, [this](const QString &url) { m_internalUrl->setText(url); }, this));
    m_externalUrl = new ServerUrlField(QStringLiteral("externalUrl"), this);
    column->addWidget(m_externalUrl);
    // buildPin() appends to the column as it stands now, so this position puts the pin between the
    // external address and the test button.
    if (m_kind == Kind::Setup)
        buildPin();

    m_testButton = new QPushButton(this);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setProperty(AppTheme::kVariantProperty, "outlined");
    connect(m_testButton, &QPushButton::clicked, this, &ServerAddressForm::testConnectivity);
    column->addWidget(m_testButton);
    m_panel = new ConnectivityPanel(this);
    column->addWidget(m_panel);
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(m_kind == Kind::Setup);
    connect(m_saveButton, &QPushButton::clicked, this, &ServerAddressForm::save);
    column->addWidget(m_saveButton);
    if (m_kind == Kind::Setup) {
        m_saveErrorLabel = serverFormErrorLabel(QStringLiteral("saveError"), this);
        column->addWidget(m_saveErrorLabel);
    }

    // Without a configuration the fields stay blank, and a single missing URL or pin becomes an
    // empty text.
    if (const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull()) {
        m_internalUrl->setText(config->internalUrl().value_or(QString()));
        m_externalUrl->setText(config->externalUrl().value_or(QString()));
        if (m_pin)
            m_pin->setPlainText(config->pinnedCertSha256().value_or(QString()));
    }
    // Comes last because render() uses the widgets created above.
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

ServerAddressForm::~ServerAddressForm() = default;

void ServerAddressForm::buildPin()
{
    // The cast holds because the constructor has already installed a QVBoxLayout on this widget;
    // buildPin() must not run before that.
    auto *column = static_cast<QVBoxLayout *>(layout());
    m_pinLabel = new QLabel(this);
    column->addWidget(m_pinLabel);
    auto *pinRow = new QHBoxLayout;
    auto *certIcon = new QLabel(this);
    certIcon->setPixmap(SvgIcon::icon(QStringLiteral("shield-check"), this).pixmap(20, 20));
    pinRow->addWidget(certIcon, 0, Qt::AlignTop);
    m_pin = new QPlainTextEdit(this);
    m_pin->setObjectName(QStringLiteral("pinField"));
    m_pin->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab moves to the next widget instead of typing a tab character into the pin.
    m_pin->setTabChangesFocus(true);
    m_pin->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    const int lineHeight = m_pin->fontMetrics().lineSpacing();
    // Only a starting height, counted from the font; LinesHigh corrects it once the viewport has
    // its real size.
    m_pin->setFixedHeight(2 * lineHeight + 2 * int(m_pin->document()->documentMargin()) + 4);
    new LinesHigh(m_pin, 2);
    pinRow->addWidget(m_pin, 1);
    m_pinClear = new QToolButton(this);
    m_pinClear->setObjectName(QStringLiteral("pinClearButton"));
    m_pinClear->setIcon(SvgIcon::icon(QStringLiteral("close"), this));
    m_pinClear->setAutoRaise(true);
    connect(m_pinClear, &QToolButton::clicked, m_pin, &QPlainTextEdit::clear);
    // Connected before the constructor fills in a stored pin, so the clear button appears for that
    // text as well as for typed text.
    connect(m_pin, &QPlainTextEdit::textChanged, this,
            [this] { m_pinClear->setVisible(!m_pin->toPlainText().isEmpty()); });
    m_pinClear->hide();
    pinRow->addWidget(m_pinClear, 0, Qt::AlignTop);
    column->addLayout(pinRow);
    m_pinError = serverFormErrorLabel(QStringLiteral("pinError"), this);
    column->addWidget(m_pinError);
    auto *helpRow = new QHBoxLayout;
    auto *infoIcon = new QLabel(this);
    infoIcon->setPixmap(SvgIcon::icon(QStringLiteral("info"), this).pixmap(16, 16));
    helpRow->addWidget(infoIcon, 0, Qt::AlignTop);
    m_pinHelp = new QLabel(this);
    m_pinHelp->setWordWrap(true);
    helpRow->addWidget(m_pinHelp, 1);
    column->addLayout(helpRow);
}

QWidget *ServerAddressForm::firstField() const
{
    return m_internalUrl->edit();
}

bool ServerAddressForm::validate()
{
    // Without a catalogue there is no message to show, so the form counts as invalid and neither a
    // test nor a save starts.
    const auto l = AppLocalizations::of(this);
    if (!l)
        return false;
    // Every field shows its verdict, not only the first invalid one; the messages stay until the
    // next validation.
    const bool internalValid = m_internalUrl->validate(l->serverUrlInvalid());
    const bool externalValid = m_externalUrl->validate(l->serverUrlInvalid());
    bool pinValid = true;
    if (m_pin) {
        pinValid = isValidCertificatePin(m_pin->toPlainText());
        m_pinError->setText(pinValid ? QString() : l->certPinningInvalid());
        m_pinError->setVisible(!pinValid);
    }
    // The verdicts are collected first because && directly between the validate() calls would stop
    // at the first invalid field and leave the messages of the others out of date.
    return internalValid && externalValid && pinValid;
}

void ServerAddressForm::testConnectivity()
{
    // The flag also stops calls that do not come from the disabled button, such as the one
    // ServerSetupPage queues when it opens.
    if (m_testing || !validate())
        return;
    m_testing = true;
    // With the old result gone, the render() below hides the panel while the new test runs.
    m_result.reset();
    render();
    // The form stays in the testing state until this callback runs. It sets the result and the
    // flag before render(), which reads both.
    startConnectivityCheck(this, m_container, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(),
                           [this](const ConnectivityResult &result) {
                               m_result = result;
                               m_testing = false;
                               render();
                           });
}

void ServerAddressForm::save()
{
    if (m_saving || !validate())
        return;
    m_saving = true;
    m_saveError.clear();
    render();
    // Only a form that asks for the pin changes it: an emptied field then removes the stored one.
    std::optional<QString> pin;
    // From here on nullopt means that the form has no pin field, and an empty string that the user
    // left it empty.
    if (m_pin)
        pin = m_pin->toPlainText().trimmed();
    ServerConfigNotifier &notifier = m_container.read(serverConfigProvider.notifier);
    // Everything the coroutine needs is passed as a parameter, because parameters live in its
    // frame, while captures would belong to the temporary lambda and be gone after the first
    // suspension. The QPointer turns null if the form is destroyed during the save, and the
    // outcome is then dropped.
    [](QPointer<ServerAddressForm> self, ServerConfigNotifier *notifier, QString internalUrl, QString externalUrl,
       std::optional<QString> pin) -> QCoro::Task<> {
        // No one awaits this task, so an exception is carried to saveFinished() as a pointer; null
        // stands for success.
        std::exception_ptr failure;
        try {
            // The cases map to save() like this: no pin field gives (nullopt, false), an emptied
            // field gives (nullopt, true), and a typed pin gives (pin, false).
            const bool clearPin = pin && pin->isEmpty();
            QCoro::Task<> saving = notifier->save(internalUrl, externalUrl, clearPin ? std::nullopt : pin, clearPin);
            co_await saving;
        } catch (...) {
            failure = std::current_exception();
        }
        if (self)
            self->saveFinished(failure);
    }(QPointer<ServerAddressForm>(this), &notifier, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(), pin);
}

void ServerAddressForm::saveFinished(std::exception_ptr failure)
{
    m_saving = false;
    const auto l = AppLocalizations::of(this);
    // An empty message means there is nothing to tell: the error label stays hidden and no snack
    // bar appears.
    const QString message = failure && l ? failureText(*l, failure) : QString();
    // The typed addresses stay for another try.
    if (m_kind == Kind::Setup)
        m_saveError = message;
    render();
    if (m_kind == Kind::Settings && !message.isEmpty())
        SnackBar::show(this, message, true);
}

// Writes texts and states anew from the members and only reads what the user typed, so it can be
// repeated at any time without losing input.
void ServerAddressForm::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    m_internalUrl->setTexts(l->serverInternalUrlLabel(), l->serverInternalUrlHint());
    m_externalUrl->setTexts(l->serverExternalUrlLabel(), l->serverExternalUrlHint());
    if (m_pin) {
        m_pinLabel->setText(l->certPinningLabel());
        m_pin->setPlaceholderText(l->certPinningHint());
        m_pin->setAccessibleName(l->certPinningLabel());
        m_pinHelp->setText(l->certPinningHelp());
        m_pinClear->setToolTip(l->commonClear());
        m_pinClear->setAccessibleName(l->commonClear());
    }

    m_testButton->setEnabled(!m_testing);
    m_testButton->setText(m_testing ? l->serverTestInProgress() : l->serverTestConnectivity());
    setButtonIcon(m_testButton, m_testing ? QStringLiteral("refresh") : QStringLiteral("wifi"),
                  AppTheme::scheme().primary, 20);
    m_testButton->setAccessibleName(m_testButton->text());

    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? QStringLiteral("…") : l->commonSave());
    // While a save runs the button shows just "…", so the accessible name keeps the word that a
    // screen reader can speak.
    m_saveButton->setAccessibleName(l->commonSave());
    if (m_saveErrorLabel) {
        m_saveErrorLabel->setText(m_saveError);
        m_saveErrorLabel->setVisible(!m_saveError.isEmpty());
    }

    // m_result is empty before the first test and during each test, which hides the panel.
    m_panel->render(m_result, m_internalUrl->trimmedText(), m_externalUrl->trimmedText(), *l);
}
