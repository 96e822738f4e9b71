/*
 * Builds the password dialog and steers it to a single answer. The Verify button and Enter both
 * run submit(), which awaits the caller's check and then either answers or reopens the field for
 * another try. Cancel, Escape, closing, a press outside and destruction are the other ways out,
 * and they meet at m_answered, which lets the first one win. m_busy separately keeps two checks
 * from overlapping. The application-wide event filter is in place from construction until the
 * answer.
 */
#include "features/reprompt/presentation/reprompt_dialog.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The walk follows parents across window borders, so a popup whose parent is inside the dialog,
// such as the field's context menu, counts as part of it.
bool belongsTo(const QWidget *widget, const QWidget *dialog)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == dialog)
            return true;
    }
    return false;
}

} // namespace

RepromptDialog::RepromptDialog(QWidget *context, Verify verify)
    : QDialog(context ? context->window() : nullptr), m_verify(std::move(verify))
{
    setObjectName(QStringLiteral("repromptDialog"));
    // The dialog frees itself after closing, so code that waits across a check must not assume it
    // still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(360);
    const ColorScheme s = AppTheme::scheme();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("lock"), s.primary, 22, devicePixelRatioF()));
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("repromptTitle"));
    title->setFont(AppTheme::titleFont(18));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto *subtitle = new QLabel(this);
    subtitle->setObjectName(QStringLiteral("repromptSubtitle"));
    subtitle->setWordWrap(true);
    ColorRoles::setRole(subtitle, ColorRoles::kMuted);
    layout->addWidget(subtitle);

    auto *caption = new QLabel(this);
    ColorRoles::setRole(caption, ColorRoles::kMuted);
    layout->addWidget(caption);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("repromptPassword"));
    m_eye = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("repromptEye"));
    layout->addWidget(m_field);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("repromptError"));
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    m_error->hide();
    layout->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("repromptCancel"));
    m_cancel->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // Neither button may be the automatic default: Enter in the field already calls submit(), and
    // a default button would be clicked by the same key press.
    m_cancel->setAutoDefault(false);
    m_verifyButton = new QPushButton(this);
    m_verifyButton->setObjectName(QStringLiteral("repromptVerify"));
    m_verifyButton->setProperty(AppTheme::kVariantProperty, QStringLiteral("filled"));
    m_verifyButton->setAutoDefault(false);
    // The text is removed while the spinner shows, and this width keeps the button from collapsing
    // then.
    m_verifyButton->setMinimumWidth(88);
    auto *spinnerLayout = new QHBoxLayout(m_verifyButton);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyIndicator(18, m_verifyButton);
    m_spinner->hide();
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    actions->addWidget(m_cancel);
    actions->addWidget(m_verifyButton);
    layout->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(Answer::Cancelled); });
    connect(m_verifyButton, &QPushButton::clicked, this,
            [this] { launchReported(submit(), QStringLiteral("re-prompt")); });
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { launchReported(submit(), QStringLiteral("re-prompt")); });
    connect(m_eye, &QAction::triggered, this, [this] {
        m_obscured = !m_obscured;
        renderObscured();
    });
    // The top-level window may hold the catalogue's root rather than lie under it (the host's
    // main window does), so the catalogue is looked up from the context, not from this dialog.
    bindLocalizations(this, context, [=, this](const AppLocalizations &l) {
        setWindowTitle(l.vaultRepromptTitle());
        title->setText(l.vaultRepromptTitle());
        subtitle->setText(l.vaultRepromptSubtitle());
        caption->setText(l.lockScreenPasswordLabel());
        m_cancel->setText(l.vaultRepromptCancel());
        m_field->setAccessibleName(l.lockScreenPasswordLabel());
        m_eye->setText(l.lockScreenPasswordLabel());
        m_verifyText = l.vaultRepromptVerify();
        m_errorText = l.lockScreenError();
        // During a check the button's text stays empty for the spinner; setBusy(false) later puts
        // in the text stored here.
        if (!m_busy)
            m_verifyButton->setText(m_verifyText);
        // An error already on screen changes language too, while an empty label stays empty.
        if (!m_error->text().isEmpty())
            m_error->setText(m_errorText);
    });
    renderObscured();
    // Not modal in Qt's sense: a modal window never sees the clicks outside it that dismiss it.
    // The filter takes every press elsewhere in the application instead.
    qApp->installEventFilter(this);
    // The filter and the texts are set up first, so the window appears complete; the field is
    // focused last, ready for typing.
    show();
    raise();
    activateWindow();
    m_field->setFocus();
}

RepromptDialog::~RepromptDialog()
{
    qApp->removeEventFilter(this);
    // Closed with its parent: the caller still gets its one answer.
    if (!m_answered) {
        m_answered = true;
        Q_EMIT answered(Answer::Dismissed);
    }
}

void RepromptDialog::answer(Answer a)
{
    // Several ways out can follow each other, such as a press outside and then the destructor.
    // Later ones stop here, so the caller never hears twice.
    if (m_answered)
        return;
    // Set before the signal, so that a listener that closes the dialog in response cannot cause a
    // second answer.
    m_answered = true;
    qApp->removeEventFilter(this);
    Q_EMIT answered(a);
    // The base class is called directly, as the override is there for closings that have not been
    // answered yet.
    QDialog::done(a == Answer::Verified ? Accepted : Rejected);
}

void RepromptDialog::done(int result)
{
    // Escape and the window's close button come here.
    if (!m_answered) {
        // Escape arrives as Rejected and so becomes Dismissed, not Cancelled. answer() then does
        // the actual closing, hence the return.
        answer(result == Accepted ? Answer::Verified : Answer::Dismissed);
        return;
    }
    QDialog::done(result);
}

bool RepromptDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Window objects pass through an application filter as well as widgets, so the type test has
    // to come before the cast.
    if (!m_answered && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && !belongsTo(static_cast<QWidget *>(watched), this)) {
        answer(Answer::Dismissed);
        // The press is swallowed: it dismisses the dialog without also working on whatever lies
        // under the pointer.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<> RepromptDialog::submit()
{
    // Enter still reaches this while the Verify button is disabled, because the field stays
    // enabled; the test drops such repeats.
    if (m_busy || m_answered)
        co_return;
    // The dialog can be dismissed and deleted while the check runs, and this pointer is how the
    // coroutine finds out.
    QPointer<RepromptDialog> self(this);
    setBusy(true);
    m_error->clear();
    m_error->hide();
    const QString password = m_field->text();
    bool verified = false;
    try {
        auto task = m_verify(password);
        verified = co_await task;
    } catch (...) {
        // A check that throws counts as a wrong password, so the user gets the error line and
        // another try.
        verified = false;
    }
    // The order matters: m_answered is a member and may be read only once the dialog is known to
    // exist. A dialog dismissed meanwhile ignores the late result, even a correct password.
    if (!self || m_answered)
        co_return;
    if (verified) {
        answer(Answer::Verified);
        co_return;
    }
    setBusy(false);
    m_error->setText(m_errorText);
    m_error->show();
    // Comes after show(), since a hidden label takes no room in the layout.
    fitHeight();
    m_field->clear();
    m_field->setFocus();
}

void RepromptDialog::fitHeight()
{
    // A window's layout keeps only one line of a wrapped text as its least height, so the line
    // shown below the field would squeeze the explanation: the window grows instead.
    layout()->activate();
    // The height is asked for at the present width because wrapped text gets taller as it narrows.
    // If 260 is needed and the window has 230, it grows to 260; if it has 300, it stays.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

void RepromptDialog::setBusy(bool busy)
{
    m_busy = busy;
    // Only the buttons are locked. Escape and a press outside still dismiss the dialog during a
    // check.
    m_cancel->setEnabled(!busy);
    m_verifyButton->setEnabled(!busy);
    m_verifyButton->setText(busy ? QString() : m_verifyText);
    m_spinner->setVisible(busy);
}

void RepromptDialog::renderObscured()
{
    const ColorScheme s = AppTheme::scheme();
    m_field->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The icon shows what a click will do: the open eye while the text is hidden, the crossed one
    // while it is readable.
    m_eye->setIcon(
        SvgIcon::icon(m_obscured ? QStringLiteral("eye") : QStringLiteral("eye-off"), s.onSurfaceVariant, 20));
}
