#include "features/vault/presentation/vault_shortcuts.h"

#include "core/widgets/overlay_page.h"
#include "features/vault/presentation/vault_page_backend.h"

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

VaultShortcutsWrapper::VaultShortcutsWrapper(QWidget *screen, QLineEdit *searchField, VaultPageBackend &backend)
    : QObject(screen)
{
    const auto bind = [screen](QKeySequence keys, auto action) {
        auto *shortcut = new QShortcut(keys, screen);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, screen, action);
        // Pages opened over the screen keep their keys (Escape included) to themselves.
        QObject::connect(qApp, &QApplication::focusChanged, shortcut, [screen, shortcut](QWidget *, QWidget *now) {
            shortcut->setEnabled(!OverlayPage::isOnOverlay(screen, now));
        });
    };
    const auto focusSearch = [searchField] { searchField->setFocus(Qt::ShortcutFocusReason); };
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), focusSearch);
    bind(QKeySequence(Qt::META | Qt::Key_F), focusSearch);
    bind(QKeySequence(Qt::Key_Escape), [&backend] {
        if (backend.view().isMultiSelectMode())
            backend.clearBulkSelection();
    });
}
