#pragma once

#include "features/vault/presentation/vault_in_use.h"

#include <QColor>
#include <QWidget>

#include <optional>

class ItemListDelegate;
class ItemListModel;
class ItemListRows;
class ListRowActions;
class ProviderContainer;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class RefusedWritesBanner;
class SyncFailureBanner;
class QToolButton;

// The middle pane: banners, the search row or the selection header with the bulk bar, and the
// item list (or a progress, error or empty view in its place).
class ListPanel : public QWidget
{
    Q_OBJECT
public:
    // What the panel offers beyond search and the list; the local vault offers less.
    struct Features
    {
        bool compactToggle = true;
        bool multiSelect = true;       // long press and Ctrl+click select several items
        bool quickActions = true;      // open URL and quick fill on a login row: buttons, keys, menu
        bool headerForOneGroup = true; // a folder header when every search hit is in one folder
    };

    ListPanel(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField, QWidget *parent = nullptr);
    ListPanel(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField, const Features &features,
              QWidget *parent = nullptr);
    ~ListPanel() override;
    // Pages are asked for this far before the end of the list.
    static constexpr int kLoadMoreDistance = 400;
    // A search that changes a list this long (before or after) replaces its rows at once.
    static constexpr qsizetype kResetRowsFrom = 2000;

    void render(const VaultPageView &view);
    // Rows open a detail page of their own on narrow windows.
    void setNarrow(bool narrow) { m_narrow = narrow; }

    QListView *listView() const { return m_list; }
    ItemListModel *model() const { return m_model; }

Q_SIGNALS:
    void openNarrowDetail(const QString &id);
    // Quick fill and open-URL act through the fill actions of the item tools.
    void quickFillRequested(const QString &id);
    void quickOpenRequested(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBanners();
    void buildSearchRow();
    void buildSelectionHeader();
    void buildBulkBar();
    void buildContent();
    QWidget *buildErrorView();
    void buildList();
    void buildLoadingMore();
    void connectControls();
    void connectList();
    void renderTexts();
    // The offline banner's second line: why the server is out of reach, when that is known.
    void renderOfflineReason(const VaultPageView &view);
    // Row by row, or at once for a list changed as a whole.
    void replaceRows(const ItemListRows &rows, bool atOnce);
    void rowActivated(int row);
    void rowLongPressed(int row);
    void onSearchEdited(const QString &text);
    void confirmDeleteForever();
    QCoro::Task<> restoreSelected(QStringList ids);
    void maybeLoadMore();

    // The vault in use, and the page's browsing of it.
    VaultStore &store() const { return m_container.read(vaultStoreProvider); }
    VaultBrowsing &browsing() const { return m_browsing; }

    ProviderContainer &m_container;
    VaultBrowsing &m_browsing;
    Features m_features;
    VaultPageView m_view;
    VaultPageView m_rowsFrom; // the view the rows were last made from
    bool m_rowsLoaded = false;
    QString m_sentSearch; // the last query this panel asked for
    bool m_compact = false;
    bool m_narrow = false;
    // What the form button's icon was drawn for: drawn again only when that changes.
    struct FormIcon
    {
        bool compact = false;
        QRgb color = 0;
        bool operator==(const FormIcon &) const = default;
    };
    std::optional<FormIcon> m_shownFormIcon;

    QLineEdit *m_search;
    QAction *m_searchIcon;
    QWidget *m_offline;
    QLabel *m_offlineText;
    QLabel *m_offlineReason;
    QPushButton *m_offlineRetry;
    QWidget *m_notice; // what the last sync has to say beside its result
    QLabel *m_noticeText;
    QList<QLabel *> m_warningIcons; // of the offline and notice banners
    QWidget *m_pending;
    QLabel *m_pendingText;
    RefusedWritesBanner *m_refused;
    SyncFailureBanner *m_syncFailure;
    QWidget *m_searchRow;
    QToolButton *m_clearSearch;
    QToolButton *m_compactButton;
    QWidget *m_selectionHeader;
    QToolButton *m_clearSelection;
    QLabel *m_selectedCount;
    QPushButton *m_selectAll;
    QWidget *m_bulkBar;
    QPushButton *m_moveToTrash;
    QPushButton *m_restore;
    QPushButton *m_deleteForever;
    QStackedWidget *m_content;
    QWidget *m_progress;
    QLabel *m_errorIcon;
    QLabel *m_errorTitle;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QLabel *m_empty;
    QListView *m_list;
    QWidget *m_listBox;
    QWidget *m_loadingMore;
    QWidget *m_blank;
    ItemListModel *m_model;
    ItemListDelegate *m_delegate;
    ListRowActions *m_rowActions = nullptr;
    QTimer *m_longPress;
    int m_pressedRow = -1;
    bool m_swallowClick = false;
    ProviderSubscription m_compactSub;
};
