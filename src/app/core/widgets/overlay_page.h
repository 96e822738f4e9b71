#pragma once

#include <QWidget>

// A page opened over another page (the item editor, the narrow detail page): it covers its host
// and follows the host's size. It is a child of the host, so it closes with it — when the router
// replaces the vault page on lock or sign-out, nothing opened over it stays on screen.
class OverlayPage : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayPage(QWidget *host);

    // Shows the page over its host, above earlier overlays.
    void open();
    // Closes and deletes the page.
    void dismiss();

    // True when the widget lies on an overlay page opened over the host (not on the host itself).
    static bool isOnOverlay(const QWidget *host, const QWidget *widget);

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
