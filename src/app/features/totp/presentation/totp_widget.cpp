/*
 * Shows the current one-time code with its countdown and copies it on request. parseAndInit()
 * turns the stored text into parameters, makes a code and starts a one-second ticker; a tick
 * updates the seconds left and has a new code made when the time step has changed. Showing the
 * widget and the application becoming active run the same step check. Changes to the code, the
 * countdown or the copied mark reach the screen through render().
 */
#include "features/totp/presentation/totp_widget.h"

#include "core/services/secret_clipboard.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/totp/presentation/totp_ring.h"
#include "platform/clock/clock.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

TotpWidget::TotpWidget(ProviderContainer &container, const QString &totp, QWidget *parent)
    : QWidget(parent), m_clock(container.read(clockProvider)), m_clipboard(container.read(secretClipboardProvider)),
      m_totp(totp)
{
    setObjectName(QStringLiteral("totpWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("totpHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(11);
    headingFont.setWeight(QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_heading->setFont(headingFont);
    layout->addWidget(m_heading);

    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("totpRow"));
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_ring = new TotpRing(m_row);
    m_ring->setObjectName(QStringLiteral("totpRing"));
    m_codeLabel = new QLabel(m_row);
    m_codeLabel->setObjectName(QStringLiteral("totpCode"));
    // Not selectable: a selection would reach the X11 primary selection, out of the clipboard
    // service's reach; the copy button copies the code.
    m_codeLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(24);
    codeFont.setBold(true);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_codeLabel->setFont(codeFont);
    m_copy = new QToolButton(m_row);
    m_copy->setObjectName(QStringLiteral("totpCopy"));
    m_copy->setAutoRaise(true);
    row->addWidget(m_ring);
    row->addWidget(m_codeLabel, 1);
    row->addWidget(m_copy);
    layout->addWidget(m_row);

    m_invalid = new QLabel(this);
    m_invalid->setObjectName(QStringLiteral("totpInvalid"));
    m_invalid->setWordWrap(true);
    layout->addWidget(m_invalid);

    connect(m_copy, &QToolButton::clicked, this, &TotpWidget::onCopy);
    // Coming back from the background re-checks the step at once instead of at the next tick.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            regenerateIfStale();
    });
    // Comes after the labels and the button are made, as the callback writes to them.
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_heading->setText(l.vaultFieldTotp());
        m_copy->setToolTip(l.vaultCopied());
        m_copy->setAccessibleName(l.commonCopy());
        m_invalid->setText(l.totpInvalidSecret());
    });
    // Comes last: it leads to render(), which touches the widgets made above.
    parseAndInit();
}

TotpWidget::~TotpWidget() = default;

void TotpWidget::setTotp(const QString &totp)
{
    if (totp == m_totp)
        return;
    m_totp = totp;
    // The old ticker goes before the parameters change; parseAndInit() starts a new one.
    m_ticker.reset();
    parseAndInit();
}

QString TotpWidget::formatCode(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("--- ---");
    const qsizetype half = code.size() / 2;
    return code.left(half) + QLatin1Char(' ') + code.mid(half);
}

void TotpWidget::parseAndInit()
{
    // The parameters come first, as both the step and the code are worked out from them.
    m_params = TotpParams::parse(m_totp);
    generateCode();
    startTimer();
}

void TotpWidget::generateCode()
{
    // One clock reading serves both the step and the code, so the two cannot fall on different
    // sides of a step change.
    const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
    // Set even when no code can be made, so the ticks try a bad secret again only once the step
    // has moved on. The division relies on a period of at least 1, which TotpParams::parse()
    // ensures.
    m_codeStep = nowMs / 1000 / m_params.period;
    // Emptied first, so a secret that fails leaves no earlier code behind.
    m_code.clear();
    if (m_params.secret && !m_params.secret->isEmpty()) {
        try {
            m_code = generateTotp(*m_params.secret, nowMs, m_params.algorithm, m_params.period, m_params.digits);
        } catch (const TotpError &) {
            // A secret that is no valid key shows no code; the field itself stays as stored.
        }
    }
    render();
}

void TotpWidget::startTimer()
{
    m_ticker = m_clock.startTimer(
        1s, [this] { tick(); }, true);
}

void TotpWidget::tick()
{
    const qint64 seconds = m_clock.now().toSecsSinceEpoch();
    // Runs from the full period down to 1, never 0: with a period of 30, second 65 leaves 25 and
    // second 60 leaves 30.
    m_remaining = int(m_params.period - seconds % m_params.period);
    regenerateIfStale();
    render();
}

void TotpWidget::regenerateIfStale()
{
    // The same division as in generateCode(); the two must stay alike for the comparison to hold.
    if (m_clock.now().toSecsSinceEpoch() / m_params.period != m_codeStep)
        generateCode();
}

void TotpWidget::onCopy()
{
    if (m_code.isEmpty())
        return;
    m_clipboard.copy(m_code);
    m_copied = true;
    // Finished timers are cleared out at the next copy, not in their own callback, where a timer
    // would be destroyed while it is still running its code.
    std::erase_if(m_copiedTimers, [](const auto &timer) { return !timer->isActive(); });
    m_copiedTimers.push_back(m_clock.startTimer(2s, [this] {
        m_copied = false;
        render();
    }));
    render();
}

void TotpWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    regenerateIfStale();
}

void TotpWidget::render()
{
    const ColorScheme s = AppTheme::scheme();
    const bool hasSecret = m_params.secret && !m_params.secret->isEmpty();
    m_row->setVisible(hasSecret);
    m_invalid->setVisible(!hasSecret);
    ColorRoles::setRole(m_heading, ColorRoles::kMuted);
    ColorRoles::setRole(m_invalid, ColorRoles::kErrorText);
    // Strictly below: with 6 seconds left the code keeps its normal colour, with 5 it takes the
    // error colour.
    const bool warning = m_remaining < kWarningSeconds;
    const QColor accent = warning ? s.error : s.primary;
    // With 15 seconds left of 30, half the ring is filled.
    m_ring->setValue(m_params.period < 1 ? 0.0 : double(m_remaining) / m_params.period, QString::number(m_remaining),
                     accent);
    m_codeLabel->setText(formattedCode());
    ColorRoles::setRole(m_codeLabel, warning ? ColorRoles::kErrorText : nullptr);
    m_copy->setIcon(m_copied ? SvgIcon::icon(QStringLiteral("check"), s.primary, 20)
                             : SvgIcon::icon(QStringLiteral("copy"), s.onSurfaceVariant, 20));
}
