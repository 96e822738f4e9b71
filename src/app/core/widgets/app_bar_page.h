#pragma once

#include "core/widgets/overlay_page.h"

#include <utility>

class PageAppBar;
class QVBoxLayout;

// A page opened over another with its bar at the top (back arrow, title, actions) and its body
// under the bar, on the theme's background.
class AppBarPage : public OverlayPage
{
    Q_OBJECT
public:
    // A page of this type made over host and opened.
    template<typename Page, typename... Args>
    static Page *openOver(QWidget *host, Args &&...args)
    {
        auto *page = new Page(host, std::forward<Args>(args)...);
        page->OverlayPage::open();
        return page;
    }

protected:
    AppBarPage(QWidget *host, const QString &objectName);

    PageAppBar *bar() const { return m_bar; }
    // The body, taking the rest of the page.
    void setBody(QWidget *body);
    // Takes a part of the body off the page at once and deletes it later, as the click that led
    // here may come from it.
    static void retire(QWidget *part);

private:
    QVBoxLayout *m_column;
    PageAppBar *m_bar;
};
