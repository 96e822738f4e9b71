#pragma once

#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "features/vault/presentation/list/list_panel.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include <QObject>

class QEvent;
class VaultPage;
struct VaultPageView;

// What a mode makes of the vault page: the features its panes offer, where the panes stand on a
// wide window and on a narrow one, and what the mode adds around them (app bars, a drawer, its
// item editor, its idle lock). The page owns its layout and outlives it by nothing: connections
// made with the layout as context end with it, before the page's widgets go.
class VaultPageLayout : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The window width from which the panes stand side by side.
    virtual int wideBreakpoint() const = 0;
    virtual VaultSidebar::Features sidebarFeatures() const { return {}; }
    virtual ListPanel::Features listFeatures() const { return {}; }
    virtual VaultDetailPanel::Features detailFeatures() const { return {}; }
    // A vault that decrypts an item when it is selected shows progress until it is done; one
    // that holds its items decrypted shows the placeholder for a selection without its item.
    virtual bool decryptsOnSelection() const = 0;
    // What a detail pane shows while no item is selected.
    virtual QWidget *detailPlaceholder() = 0;

    // Builds the mode's frame on `page`, whose sidebar, list and detail pane exist; called once.
    virtual void attach(VaultPage &page) = 0;
    // Puts the page's panes where a wide or a narrow window wants them.
    virtual void arrange(bool wide) = 0;
    // After the page's panes show `view`: what the mode shows of it besides.
    virtual void render(const VaultPageView &view) = 0;
    // The list asks for an item's detail as a page of its own, on a narrow window.
    virtual void openNarrowDetail(const QString &id) = 0;
    virtual void pageResized() {}
    virtual void pageShown() {}
    // Sees each event the page's application-wide filter sees, before the press is counted.
    virtual void filterEvent(QObject *watched, QEvent *event)
    {
        Q_UNUSED(watched);
        Q_UNUSED(event);
    }

protected:
    // An empty holder with no margins, where a pane is put and taken out again on a change of
    // layout; a width above 0 fixes the holder's width.
    static QWidget *paneSlot(QWidget *parent, int width = 0);
};
