/*
 * Builds the page once, in the constructor, as a stack of three widgets (spinner, error label,
 * tile column), and afterwards only switches which one is current. Subclasses fill the column with
 * addTile(), which also extends a tab chain that starts at the app bar. Leaving the page sets a
 * flag that is not cleared here, and both showMessage() and confirm() consult it, so work that
 * finishes late stays silent.
 */
#include "core/widgets/service_tiles_page.h"

#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

ServiceTilesPage::ServiceTilesPage(QWidget *host, Layout layout) : AppBarPage(host, QString())
{
    connect(this, &OverlayPage::dismissed, this, [this] { m_dismissed = true; });

    m_lastInTabOrder = bar();

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("body"));
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);

    m_body = new QStackedWidget(column);
    m_body->setObjectName(QStringLiteral("status"));
    m_loading = new QWidget(m_body);
    auto *loadingRow = new QHBoxLayout(m_loading);
    loadingRow->addWidget(new BusyIndicator(32, m_loading), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("statusError"));
    m_error->setWordWrap(true);
    m_error->setAlignment(layout.errorAlignment);
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    m_body->addWidget(m_error);
    m_tiles = new QWidget(m_body);
    m_tileColumn = new QVBoxLayout(m_tiles);
    m_tileColumn->setContentsMargins(0, 0, 0, 0);
    m_tileColumn->setSpacing(12);
    m_body->addWidget(m_tiles);

    m_subtitle = new QLabel(column);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    ColorRoles::setRole(m_subtitle, ColorRoles::kMuted);
    // The tile column is one page of the stack, so a subtitle placed in it disappears with the
    // tiles; placed in the outer column it stays through all three states.
    if (layout.subtitleOverTilesOnly)
        m_tileColumn->addWidget(m_subtitle);
    else
        body->addWidget(m_subtitle);
    // addTile() counts on this stretch being the last item of the column.
    m_tileColumn->addStretch(1);
    body->addWidget(m_body);
    body->addStretch(1);

    auto *scroll = new CenteredScrollLayout(column, nullptr, layout.maxWidth);
    scroll->setObjectName(QStringLiteral("scroll"));
    setBody(scroll);
}

void ServiceTilesPage::addTile(QWidget *tile)
{
    // Before the closing stretch.
    m_tileColumn->insertWidget(m_tileColumn->count() - 1, tile);
    // Tab order follows the order of the calls, whatever the position on screen.
    setTabOrder(m_lastInTabOrder, tile);
    m_lastInTabOrder = tile;
}

void ServiceTilesPage::setTexts(const QString &title, const QString &backName, const QString &subtitle)
{
    bar()->setTexts(title, backName);
    m_subtitle->setText(subtitle);
}

void ServiceTilesPage::showLoading()
{
    m_body->setCurrentWidget(m_loading);
}

void ServiceTilesPage::showError(const QString &text)
{
    m_error->setText(text);
    m_body->setCurrentWidget(m_error);
}

void ServiceTilesPage::showTiles()
{
    m_body->setCurrentWidget(m_tiles);
}

void ServiceTilesPage::showMessage(const QString &text, bool error)
{
    if (isShown())
        SnackBar::show(this, text, error);
}

QCoro::Task<bool> ServiceTilesPage::confirm(QString dialogName, QString title, QString body, QString yes,
                                            bool destructive)
{
    // The dialog needs a translated Cancel label, so without localizations nothing is asked and
    // the answer is no.
    const auto l = LocalizationScope::localizationsNear(this);
    if (!l)
        co_return false;
    // The page can be destroyed while the dialog is open, and the coroutine then resumes with a
    // dangling this. The guarded pointer turns null in that case.
    QPointer<ServiceTilesPage> self(this);
    QDialog *dialog = SmallDialogs::confirm(this, title, body, l->commonCancel(), yes, destructive, [] {});
    dialog->setObjectName(dialogName);
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    // The order matters: isShown() reads a member, so self must be tested first.
    co_return answer == QDialog::Accepted &&self &&isShown();
}
