/*
 * Switches a page's body between three stacked pages: spinner, failure and data. The data page
 * holds headers, the empty text, the content and footers in one column, so Empty and Content
 * differ only in which of two widgets is visible, and m_state records which. Callers drive it
 * through the show methods or through render, which picks one of them from an AsyncValue. Icon
 * name, size and Retry text are kept so that the theme binding can draw the glyphs again in new
 * colours.
 */
#include "core/widgets/page_state_frame.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

// The content becomes a child of the data column, and so is owned by the frame once it is added
// there.
PageStateFrame::PageStateFrame(QWidget *content, Layout layout, const Names &names, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    // Kept because the Retry button is made only when setRetryText first gets a text.
    m_retryName = names.retry;
    m_stack = new QStackedLayout(this);

    // Made without a parent; adding it to the stack makes the frame its parent. The same goes for
    // the error page.
    m_loading = new QWidget;
    m_loadingColumn = new QVBoxLayout(m_loading);
    m_loadingColumn->addStretch(1);
    auto *spinner = new BusyIndicator(40, m_loading);
    spinner->setObjectName(names.loading);
    m_loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_loadingColumn->addStretch(1);
    m_stack->addWidget(m_loading);

    m_errorPage = new QWidget;
    m_errorColumn = new QVBoxLayout(m_errorPage);
    m_errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorColumn->addStretch(1);
    m_error = new QLabel(m_errorPage);
    m_error->setObjectName(names.error);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // An error text may hold angle brackets; as plain text they are shown literally instead of
    // being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    // A failure is worth quoting in a report.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_errorColumn->addWidget(m_error);
    m_errorColumn->addStretch(1);
    m_stack->addWidget(m_errorPage);

    auto *column = new QWidget;
    m_dataColumn = new QVBoxLayout(column);
    m_dataColumn->setSpacing(layout.spacing);
    const bool scrolls = layout.maxWidth > 0;
    // The margins are applied once: by the column itself when it fills the body, or by the scroll
    // layout, which gets them below.
    m_dataColumn->setContentsMargins(scrolls ? QMargins() : layout.margins);

    m_empty = new QWidget(column);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyIcon->hide();
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(names.empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setTextFormat(Qt::PlainText);
    ColorRoles::setRole(m_emptyText, ColorRoles::kMuted);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    // Without a scroll the empty text and the content share the body's height; one is hidden.
    const int share = scrolls ? 0 : 1;
    m_dataColumn->addWidget(m_empty, share);
    m_dataColumn->addWidget(m_content, share);

    m_data = scrolls ? new CenteredScrollLayout(column, nullptr, layout.maxWidth, layout.margins) : column;
    m_stack->addWidget(m_data);
    // Runs after all three pages are in the stack, since setCurrentWidget needs a page that is
    // already there.
    showLoading();
    // The glyphs follow the theme.
    bindTheme(this, [this](const ColorScheme &) {
        if (!m_emptyIconName.isEmpty())
            setEmptyIcon(m_emptyIconName, m_emptyIconSize);
        // The button's own text is passed back in, which redraws the icon without changing the
        // words. A hidden Retry has an empty text and is left out, so that it stays hidden.
        if (m_retry && !m_retry->text().isEmpty())
            setRetryText(m_retry->text());
    });
}

void PageStateFrame::addHeader(QWidget *header)
{
    // Inserting at the empty text's place keeps the headers in call order: the first goes to index
    // 0 and moves the empty text to 1, where the second then goes.
    m_dataColumn->insertWidget(m_dataColumn->indexOf(m_empty), header);
}

void PageStateFrame::addFooter(QWidget *footer)
{
    m_dataColumn->addWidget(footer);
}

// Details stack under the spinner in call order. The column starts with stretch, spinner, stretch,
// a count of 3, so the first detail goes to index 2 and the next to 3.
void PageStateFrame::addLoadingDetail(QWidget *detail)
{
    // Before the closing stretch.
    m_loadingColumn->insertWidget(m_loadingColumn->count() - 1, detail, 0, Qt::AlignHCenter);
}

void PageStateFrame::setEmptyIcon(const QString &icon, int size)
{
    // Remembered for the theme binding, as the pixmap has its colour drawn in.
    m_emptyIconName = icon;
    m_emptyIconSize = size;
    m_emptyIcon->setPixmap(SvgIcon::pixmap(icon, AppTheme::scheme().onSurfaceVariant, size, devicePixelRatioF()));
    m_emptyIcon->show();
}

void PageStateFrame::setEmptyText(const QString &text)
{
    m_emptyText->setText(text);
}

// Can be called again, for instance after a language change. An empty text hides an existing
// button but keeps it, with its connection, for the next text.
void PageStateFrame::setRetryText(const QString &text)
{
    // Made on first use: a page without Retry has no nameless button.
    if (!m_retry && !text.isEmpty()) {
        m_retry = new QPushButton(m_errorPage);
        m_retry->setObjectName(m_retryName);
        m_retry->setProperty(AppTheme::kVariantProperty, "outlined");
        connect(m_retry, &QPushButton::clicked, this, &PageStateFrame::retryRequested);
        // Before the closing stretch.
        m_errorColumn->insertWidget(m_errorColumn->count() - 1, m_retry, 0, Qt::AlignHCenter);
    }
    if (!m_retry)
        return;
    m_retry->setText(text);
    m_retry->setAccessibleName(text);
    m_retry->setIcon(SvgIcon::icon(QStringLiteral("refresh"), AppTheme::scheme().primary, 18));
    m_retry->setVisible(!text.isEmpty());
}

void PageStateFrame::showLoading()
{
    m_state = State::Loading;
    m_stack->setCurrentWidget(m_loading);
}

void PageStateFrame::showError(const QString &text)
{
    m_state = State::Error;
    m_error->setText(text);
    m_stack->setCurrentWidget(m_errorPage);
}

void PageStateFrame::showEmpty()
{
    showData(true);
}

void PageStateFrame::showContent()
{
    showData(false);
}

// Visibility is set before the stack switches, so the data page does not appear with the wrong one
// of the two.
void PageStateFrame::showData(bool empty)
{
    m_state = empty ? State::Empty : State::Content;
    m_empty->setVisible(empty);
    m_content->setVisible(!empty);
    m_stack->setCurrentWidget(m_data);
}
