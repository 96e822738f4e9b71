#pragma once

#include "foundation/state/async_value.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <exception>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The body of a page that shows something it has to load: exactly one of a centred spinner, the
// failure that stopped the load (with a Retry button where the page offers one), the page's empty
// text, or its content. Headers and footers stay above and below the content and the empty text;
// the spinner and the failure take the whole body. Every text comes from the page.
class PageStateFrame : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Empty, Content };
    Q_ENUM(State)

    // Where the content stands.
    struct Layout
    {
        // 0: the content fills the body and scrolls by itself. Otherwise headers, empty text,
        // content and footers scroll together in a centred column at most this wide.
        int maxWidth = 0;
        // Around the headers, the empty text, the content and the footers.
        QMargins margins;
        int spacing = 0;
    };

    // The object names of the frame's parts, for the pages' tests and style sheets.
    struct Names
    {
        QString loading = QStringLiteral("loadingIndicator");
        QString error = QStringLiteral("errorText");
        QString retry = QStringLiteral("retryButton");
        QString empty = QStringLiteral("emptyText");
    };

    PageStateFrame(QWidget *content, Layout layout, const Names &names, QWidget *parent = nullptr);

    // Shown above the content and the empty text, in that order; hidden with them.
    void addHeader(QWidget *header);
    void addFooter(QWidget *footer);
    // Shown under the spinner, such as the progress of the work that is loading.
    void addLoadingDetail(QWidget *detail);
    // A large glyph above the empty text.
    void setEmptyIcon(const QString &icon, int size);
    void setEmptyText(const QString &text);
    // No text: no Retry button.
    void setRetryText(const QString &text);

    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showContent();
    State state() const { return m_state; }

    // The one render path of a page that shows an AsyncValue: `errorText(std::exception_ptr)` words
    // a failure; `fill(const T &)` builds the content and tells whether there is any.
    template<typename T, typename ErrorText, typename Fill>
    void render(const AsyncValue<T> &value, ErrorText errorText, Fill fill)
    {
        if (value.isLoading())
            showLoading();
        else if (value.hasError())
            showError(errorText(value.exception()));
        else if (fill(value.value()))
            showContent();
        else
            showEmpty();
    }

Q_SIGNALS:
    void retryRequested();

private:
    void showData(bool empty);

    State m_state = State::Loading;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QVBoxLayout *m_loadingColumn;
    QWidget *m_errorPage;
    QLabel *m_error;
    QVBoxLayout *m_errorColumn;
    QString m_retryName;
    QPushButton *m_retry = nullptr;
    QWidget *m_data;
    QVBoxLayout *m_dataColumn;
    QWidget *m_empty;
    QLabel *m_emptyIcon;
    QLabel *m_emptyText;
    QWidget *m_content;
    QString m_emptyIconName;
    int m_emptyIconSize = 0;
};
