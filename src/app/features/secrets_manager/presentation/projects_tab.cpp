/*
 * Lists the user's projects and lets them be opened, created, renamed and deleted. The provider's
 * state reaches the screen through the m_watch subscription and render(), which has makeRow()
 * build a ProjectRow for a project. A row knows nothing of the tab: it gets a callback for being
 * pressed and exposes its menu actions, which makeRow() connects. Creating and renaming go through
 * showProjectDialog() and deletion through confirmDelete(), all ending at the projects notifier.
 */
#include "features/secrets_manager/presentation/projects_tab.h"

#include "core/error_reporter.h"
#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/pressable_row.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/project_detail_page.h"
#include "features/secrets_manager/presentation/project_dialog.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"
#include "features/secrets_manager/presentation/secrets_list_body.h"
#include "features/secrets_manager/presentation/secrets_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A project: folder icon, name and update time; pressing it opens the project.
class ProjectRow : public PressableRow
{
public:
    ProjectRow(const SecretsProject &project, const AppLocalizations &l, std::function<void()> onOpen)
        : m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("projectRow"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 6, 8);
        auto *icon = new QLabel(this);
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("folder"), AppTheme::scheme().primary, 22, devicePixelRatioF()));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Settled once and kept, so that the label and accessibleText() give the same name,
        // including the substitute for an unnamed project.
        m_name = project.name.isEmpty() ? l.secretsProjectUnnamed() : project.name;
        auto *name = new ElidedLabel(m_name, this);
        name->setObjectName(QStringLiteral("projectName"));
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        auto *updated = new QLabel(
            l.commonLabelValue(l.secretsUpdated(), LocaleFormat::dateTimeWithSeconds(l, project.updatedAt)), this);
        updated->setObjectName(QStringLiteral("projectUpdated"));
        ColorRoles::setRole(updated, ColorRoles::kMuted);
        QFont small = updated->font();
        small.setPixelSize(12);
        updated->setFont(small);
        texts->addWidget(name);
        texts->addWidget(updated);
        menuButton = new QToolButton(this);
        menuButton->setObjectName(QStringLiteral("menuButton"));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setIcon(SvgIcon::icon(QStringLiteral("more-vert"), AppTheme::scheme().onSurfaceVariant, 18));
        menuButton->setAccessibleName(l.commonMenu());
        menuButton->setToolTip(l.commonMenu());
        // The menu is parented to the button because setMenu() leaves ownership where it was.
        auto *menu = new QMenu(menuButton);
        editAction = menu->addAction(l.secretsEdit());
        deleteAction = menu->addAction(l.commonDelete());
        menuButton->setMenu(menu);
        row->addWidget(icon);
        row->addLayout(texts, 1);
        row->addWidget(menuButton);
    }

    // The callback is called without a test, so a row must be built with a callable one. An empty
    // std::function would throw here.
    void press() override { m_onOpen(); }
    QString accessibleText() const override { return m_name; }

    // Public and assigned in the constructor, so that makeRow() can connect the actions after
    // building the row.
    QToolButton *menuButton;
    QAction *editAction;
    QAction *deleteAction;

protected:
    void paintEvent(QPaintEvent *) override { paintAsCard(); }

private:
    std::function<void()> m_onOpen;
    QString m_name;
};

} // namespace

// The view is created before the subscription and the language callback, as both lead to render(),
// which uses it.
ProjectsTab::ProjectsTab(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("projectsTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SecretsListView(this);
    layout->addWidget(m_view);
    // No project is passed, which makes the dialog create one. The rename action in makeRow()
    // passes the row's project instead.
    connect(m_view->addButton(), &QPushButton::clicked, this, [this] { showProjectDialog(this, m_container); });
    m_watch = m_container.listen(secretsProjectsProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_view->addButton()->setText(l.secretsNewProject());
        m_view->addButton()->setIcon(SvgIcon::icon(QStringLiteral("plus"), AppTheme::scheme().onPrimary, 18));
        render();
    });
}

// Only starts the reload; the tab does not wait for the result.
void ProjectsTab::refresh()
{
    launchReported(m_container.read(secretsProjectsProvider.notifier).refresh(), QStringLiteral("projects refresh"));
}

// Leaves the view as it is while there are no localizations. The bindLocalizations callback runs
// this again when there are, and also after a language change, since rows keep the texts they were
// built with.
void ProjectsTab::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    m_view->render<SecretsProject>(m_container.read(secretsProjectsProvider), *l, l->secretsNoProjects(),
                                   [this](const SecretsProject &project) { return makeRow(project); });
}

// Relies on render() having checked the localizations. The callbacks hold copies of the project,
// because they run long after the reference given here has ended.
QWidget *ProjectsTab::makeRow(const SecretsProject &project)
{
    const auto l = AppLocalizations::of(this);
    auto *row = new ProjectRow(project, *l, [this, project] {
        // The host is read at the press, not when the row is built, so setDetailHost() also takes
        // effect for rows already shown. Without a host the page opens over the tab's window.
        ProjectDetailPage::open(m_detailHost ? m_detailHost : window(), m_container, project);
    });
    connect(row->editAction, &QAction::triggered, this,
            [this, project] { showProjectDialog(this, m_container, project); });
    connect(row->deleteAction, &QAction::triggered, this, [this, project] { confirmDelete(project); });
    return row;
}

// Returns as soon as the question is set up; the removal runs from the confirm callback. That
// callback copies the id, since `project` is a reference that may be gone by the time of the
// answer.
void ProjectsTab::confirmDelete(const SecretsProject &project)
{
    const auto l = AppLocalizations::of(this);
    QDialog *dialog = SmallDialogs::confirm(
        this, l->secretsDeleteProject(), l->secretsDeleteProjectConfirm(project.name), l->secretsCancel(),
        l->commonDelete(), true, [this, id = project.id] {
            // `projects` is read only before the first wait (a task starts at once), while the caller's
            // reference holds.
            auto task = [](QPointer<ProjectsTab> tab, SecretsProjectsNotifier &projects, QString id) -> QCoro::Task<> {
                try {
                    co_await projects.remove(id);
                } catch (...) {
                    // The tab may have been destroyed while the removal was under way. The
                    // exception then ends here without a message.
                    if (tab)
                        SnackBar::show(tab, secretsFailureText(*AppLocalizations::of(tab), std::current_exception()),
                                       true);
                }
            };
            // The values go in as arguments rather than captures. Arguments are copied into the
            // coroutine frame, while captures would live in the lambda object, which is gone once
            // this callback returns.
            launchReported(task(this, m_container.read(secretsProjectsProvider.notifier), id),
                           QStringLiteral("project delete"));
        });
    dialog->setObjectName(QStringLiteral("deleteProjectDialog"));
}
