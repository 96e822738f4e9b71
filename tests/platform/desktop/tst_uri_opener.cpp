/*
 * Checks how XdgUriOpener asks the desktop for a scheme's handler and how it starts programs for a
 * URI. The first test lets the real xdg-mime read handler files written to a temporary home, while
 * the second uses a stub runner and compares the argument lists it recorded. The environment
 * changes of the first test are not undone, so they last for the rest of the process.
 */
#include "platform/desktop/uri_opener.h"
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "support/stub_program_runner.h"
#include "support/patient_program_runner.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestUriOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The desktop's own answer, from a handler registered in a throwaway XDG configuration.
    void defaultHandlerFromTheDesktop()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QSKIP("xdg-mime (xdg-utils) is not installed");
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("data/applications"));
        QFile apps(home.filePath(QStringLiteral("config/mimeapps.list")));
        QVERIFY(apps.open(QIODevice::WriteOnly));
        apps.write("[Default Applications]\nx-scheme-handler/anydesk=anydesk.desktop\n");
        // Closing flushes the text to disk before xdg-mime, a separate process, reads it.
        apps.close();
        QFile entry(home.filePath(QStringLiteral("data/applications/anydesk.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=AnyDesk\nExec=anydesk %u\n"
                    "MimeType=x-scheme-handler/anydesk;\n");
        entry.close();
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        // Points at a directory that does not exist. Unset, these two variables would fall back to
        // the system-wide defaults, and the machine's own handlers could answer.
        qputenv("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("none")).toUtf8());
        qputenv("XDG_DATA_DIRS", home.filePath(QStringLiteral("none")).toUtf8());
        // xdg-mime picks a desktop's own tool from variables like these; without them it looks the
        // handler up in the files above.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("XDG_SESSION_DESKTOP");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");

        PatientProgramRunner runner;
        XdgUriOpener opener(runner);
        QCOMPARE(awaitTask(opener.defaultHandler(QStringLiteral("anydesk"))), QStringLiteral("anydesk.desktop"));
        QCOMPARE(awaitTask(opener.defaultHandler(QStringLiteral("teamviewer"))), QString());
    }

    // Only a name of scheme syntax reaches the desktop; a missing xdg-mime means no handler.
    void schemeSyntaxAndMissingTool()
    {
        StubProgramRunner runner;
        XdgUriOpener opener(runner);
        // Each name breaks the syntax in its own way: a first character that is no letter, a
        // space, a slash, nothing at all.
        for (const QString &bad : {QStringLiteral("-x"), QStringLiteral("any desk"), QStringLiteral("a/b"), QString()})
            QCOMPARE(awaitTask(opener.defaultHandler(bad)), QString());
        QVERIFY(runner.runs.isEmpty());
        // The answer is empty as for the refused names, but this time a run is recorded.
        QCOMPARE(awaitTask(opener.defaultHandler(QStringLiteral("ssh"))), QString());
        QCOMPARE(runner.runs, QList<QStringList>({{"xdg-mime", "query", "default", "x-scheme-handler/ssh"}}));

        runner.result.started = true;
        runner.result.exitCode = 0;
        QVERIFY(opener.open(QStringLiteral("ssms://db\\inst")));
        QVERIFY(opener.openWith(QStringLiteral("/opt/x/prog"), QStringLiteral("anydesk://1")));
        // Index 0 is the xdg-mime query above. The backslash must arrive unchanged, with the whole
        // URI as one argument.
        QCOMPARE(runner.runs.at(1), QStringList({"xdg-open", "ssms://db\\inst"}));
        QCOMPARE(runner.runs.at(2), QStringList({"/opt/x/prog", "anydesk://1"}));
    }
};

OLVARIN_TEST_GUILESS(TestUriOpener)
#include "tst_uri_opener.moc"
