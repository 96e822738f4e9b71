#include "core/l10n/localization_scope.h"
#include "core/services/app_detection_service.h"
#include "core/services/app_install_notifier.h"
#include "core/widgets/elided_label.h"
#include "features/settings/presentation/remote_control_apps_card.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "support/fake_which.h"
#include "support/test_storage.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

class ScriptedPicker : public AttachmentFilePicker
{
public:
    std::optional<QString> pickFile(QWidget *) override { return answer; }
    std::optional<QString> answer;
};

struct CardEnv
{
    FakeWhich which;
    TestStorage storage;
    SystemProgramRunner runner;
    QTemporaryDir installs;
    AppDetectionService detection{*storage.storage, runner, {{QStringLiteral("anydesk"), {installs.filePath("anydesk")}}}};
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    RemoteControlAppsCard *card = nullptr;

    CardEnv()
    {
        which.script("exit 1");
        container = storage.container({appDetectionServiceProvider.overrideWith([this](Ref &) {
                                           return std::shared_ptr<AppDetectionService>(&detection, [](AppDetectionService *) {});
                                       }),
                                       attachmentFilePickerProvider.overrideWithValue(picker)});
        new LocalizationScope(&root, QStringLiteral("en"));
        card = new RemoteControlAppsCard(*container, &root);
    }
    void settle() { awaitTask(container->future(appInstallStatusProvider), 20000); QCoreApplication::processEvents(); }
    QWidget *row(const QString &scheme) const { return card->findChild<QWidget *>(QStringLiteral("appRow_") + scheme); }
    QString status(const QString &scheme) const { return row(scheme)->findChild<QLabel *>("appStatus")->text(); }
    QString path(const QString &scheme) const
    {
        const auto *label = row(scheme)->findChild<ElidedLabel *>("appPath");
        return label ? label->fullText() : QString();
    }
    QStringList menuEntries(const QString &scheme) const
    {
        QStringList names;
        for (const QAction *action : row(scheme)->findChild<QToolButton *>("appMenu")->menu()->actions())
            names << action->objectName();
        return names;
    }
};

} // namespace

class TestRemoteControlAppsCard : public QObject
{
    Q_OBJECT

private slots:
    void loadingThenFourRowsInOrder()
    {
        CardEnv env;
        QVERIFY(env.card->findChild<QWidget *>("detecting"));
        env.settle();
        QVERIFY(!env.card->findChild<QWidget *>("detecting"));
        QStringList order;
        for (const QWidget *w : env.card->findChildren<QWidget *>(QRegularExpression("^appRow_")))
            order << w->objectName().mid(7);
        QCOMPARE(order, (QStringList{"anydesk", "teamviewer", "supremo", "rdp"}));
        QCOMPARE(env.status("anydesk"), QStringLiteral("Not found"));
        QCOMPARE(env.path("anydesk"), QString());
        QCOMPARE(env.menuEntries("anydesk"), QStringList{"setPath"});
    }

    void customPathsSetAndCleared()
    {
        CardEnv env;
        env.settle();
        // Cancelled: nothing stored.
        env.card->pickPath(QStringLiteral("supremo"));
        QVERIFY(!env.storage.setting(QStringLiteral("app_path_supremo")));

        // A path that does not exist: shown with "Not found", and clearable.
        env.picker->answer = QStringLiteral("/nowhere/supremo");
        env.card->pickPath(QStringLiteral("supremo"));
        QTRY_COMPARE(env.storage.setting(QStringLiteral("app_path_supremo")), std::optional<QString>("/nowhere/supremo"));
        QTRY_COMPARE(env.path("supremo"), QStringLiteral("/nowhere/supremo"));
        QCOMPARE(env.status("supremo"), QStringLiteral("Not found"));
        QCOMPARE(env.menuEntries("supremo"), (QStringList{"setPath", "clearPath"}));

        // An existing program: "Installed" with its path.
        QFile program(env.installs.filePath("my-anydesk"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        env.picker->answer = program.fileName();
        env.card->pickPath(QStringLiteral("anydesk"));
        QTRY_COMPARE(env.status("anydesk"), QStringLiteral("Installed"));
        QCOMPARE(env.path("anydesk"), program.fileName());

        env.card->clearPath(QStringLiteral("supremo"));
        QTRY_VERIFY(!env.storage.setting(QStringLiteral("app_path_supremo")));
        QTRY_COMPARE(env.path("supremo"), QString());
        QCOMPARE(env.menuEntries("supremo"), QStringList{"setPath"});
    }
};

QTEST_MAIN(TestRemoteControlAppsCard)
#include "tst_remote_control_apps_card.moc"
