#pragma once

class QEvent;
class QObject;
class QWidget;

// Whether `event`, seen by an application-wide event filter on its way to `watched`, is a
// pointer press on `page` itself: in its window, on the page or one of its children, and not on
// a page or dialog opened over it. The idle lock counts such presses as activity.
bool isPressOnPage(const QWidget *page, QObject *watched, QEvent *event);
