/*
 * Drives the remote control card from its detecting state to finished rows, and through custom
 * program paths that are chosen, refused or cleared. Each test builds its own CardEnv, which puts
 * scripted lookups, test storage, a temporary folder and a scripted file picker under the card. A
 * picked path travels from the picker through the card into a stored setting, and the tests read
 * the outcome back from that setting and from widgets found by object name. Detection is
 * asynchronous, so a test settles the environment before it reads a row, and polls after a path
 * changes.
 */
#include "core/widgets/localization_scope.h"
#include "core/services/app_detection_service.h"
#include "core/services/app_install_notifier.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/remote_control_apps_card.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "support/fake_which.h"
#include "support/test_storage.h"
#include "support/patient_program_runner.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

// Returns a copy of the answer without opening a dialog, so the same answer serves repeated picks.
// Left unset, it stands for a cancelled dialog.
class ScriptedPicker : public AttachmentFilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QWidget *) override { co_return answer; }
    std::optional<QString> answer;
};

// The order of the fields matters. They are destroyed from the bottom up, so root takes the card
// with it while the container still exists, and the container goes before the detection service it
// refers to without owning it.
struct CardEnv
{
    FakeWhich which;
    TestStorage storage;
    PatientProgramRunner runner;
    QTemporaryDir installs;
    // Built from storage, runner and installs, so it has to stay below them. No test creates a
    // file named anydesk in the folder; the one picked later is anydesk-1, so that row becomes
    // installed through the custom path.
    AppDetectionService detection{
        *storage.storage, runner, {{QStringLiteral("anydesk"), {installs.filePath("anydesk")}}}};
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    RemoteControlAppsCard *card = nullptr;

    CardEnv()
    {
        // The scripted lookup fails, so that programs on the machine running the tests do not turn
        // up in the rows.
        which.script("exit 1");
        container = storage.container({appDetectionServiceProvider.overrideWith([this](Ref &) {
                                           // The service is a member of this struct, so the shared
                                           // pointer gets a deleter that does nothing. The default
                                           // one would call delete on a member.
                                           return std::shared_ptr<AppDetectionService>(&detection,
                                                                                       [](AppDetectionService *) {});
                                       }),
                                       attachmentFilePickerProvider.overrideWithValue(picker)});
        new LocalizationScope(&root, QStringLiteral("en"));
        card = new RemoteControlAppsCard(*container, &root);
    }
    // A finished future does not yet mean redrawn widgets, so pending events are processed after
    // it.
    void settle()
    {
        awaitTask(container->future(appInstallStatusProvider));
        QCoreApplication::processEvents();
    }
    // Null if there is no such row. The helpers below use the result unchecked, so they need the
    // rows to be in place.
    QWidget *row(const QString &scheme) const { return card->findChild<QWidget *>(QStringLiteral("appRow_") + scheme); }
    QString status(const QString &scheme) const { return row(scheme)->findChild<QLabel *>("appStatus")->text(); }
    // Empty when the row has no path label. The full text is read because the visible one may be
    // shortened to fit.
    QString path(const QString &scheme) const
    {
        const auto *label = row(scheme)->findChild<ElidedLabel *>("appPath");
        return label ? label->fullText() : QString();
    }
    QString snack() const
    {
        const QList<SnackBar *> bars = root.findChildren<SnackBar *>();
        return bars.isEmpty() ? QString() : bars.constLast()->text();
    }
    // Returns the full path, or an empty string if the file cannot be created. Permissions come
    // last, so a file without the owner's write bit can still be filled first.
    QString makeFile(const QString &name, QFile::Permissions permissions) const
    {
        QFile file(installs.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(permissions);
        return file.fileName();
    }
    // Compares object names instead of visible texts, so wording and language do not matter here.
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

private Q_SLOTS:
    void loadingThenFourRowsInOrder()
    {
        CardEnv env;
        QVERIFY(env.card->findChild<QWidget *>("detecting"));
        env.settle();
        QVERIFY(!env.card->findChild<QWidget *>("detecting"));
        // The prefix "appRow_" has 7 characters, so "appRow_rdp" gives "rdp".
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

        // An existing program: "Installed" with its path, clearable.
        const QString program = env.makeFile("my-supremo", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.picker->answer = program;
        env.card->pickPath(QStringLiteral("supremo"));
        // pickPath returns before the row shows the new state, hence the polling.
        QTRY_COMPARE(env.status("supremo"), QStringLiteral("Installed"));
        QCOMPARE(env.path("supremo"), program);
        QCOMPARE(env.menuEntries("supremo"), (QStringList{"setPath", "clearPath"}));

        // The program goes away later: "Not found", still shown and still clearable.
        QVERIFY(QFile::remove(program));
        env.card->refresh();
        env.settle();
        QCOMPARE(env.status("supremo"), QStringLiteral("Not found"));
        QCOMPARE(env.path("supremo"), program);
        QCOMPARE(env.menuEntries("supremo"), (QStringList{"setPath", "clearPath"}));

        env.card->clearPath(QStringLiteral("supremo"));
        // The setting and the row are polled separately, since neither has to be up to date when
        // clearPath returns.
        QTRY_VERIFY(!env.storage.setting(QStringLiteral("app_path_supremo")));
        QTRY_COMPARE(env.path("supremo"), QString());
        QCOMPARE(env.menuEntries("supremo"), QStringList{"setPath"});
    }

    // The names are resolved inside the temporary folder. "gone" is never created there, while the
    // test makes "folder" and "notes.txt" before the second pick.
    void onlyAnExecutableFileIsAccepted_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "gone"
                                 << "The chosen file does not exist. The previous path is kept.";
        QTest::newRow("folder") << "folder"
                                << "The chosen item is not a file. The previous path is kept.";
        QTest::newRow("not executable") << "notes.txt"
                                        << "The chosen file is not an executable program. The previous path is kept.";
    }

    // The launcher would refuse these: the card says why and keeps the program chosen before.
    void onlyAnExecutableFileIsAccepted()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        CardEnv env;
        env.root.show();
        env.settle();
        // A valid choice comes first, so that there is a previous path to keep.
        const QString program = env.makeFile("anydesk-1", QFile::ReadOwner | QFile::ExeOwner);
        env.picker->answer = program;
        env.card->pickPath(QStringLiteral("anydesk"));
        QTRY_COMPARE(env.path("anydesk"), program);

        env.makeFile("notes.txt", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QDir(env.installs.path()).mkdir(QStringLiteral("folder")));
        env.picker->answer = env.installs.filePath(chosen);
        env.card->pickPath(QStringLiteral("anydesk"));
        // Once the message is up, the choice has been refused, and the checks below can compare
        // the setting and the row directly.
        QTRY_COMPARE(env.snack(), message);
        QVERIFY(env.root.findChildren<SnackBar *>().constLast()->isError());
        QCOMPARE(env.storage.setting(QStringLiteral("app_path_anydesk")), std::optional<QString>(program));
        QCOMPARE(env.path("anydesk"), program);
        QCOMPARE(env.status("anydesk"), QStringLiteral("Installed"));
    }
};

OLVARIN_TEST(TestRemoteControlAppsCard)
#include "tst_remote_control_apps_card.moc"
