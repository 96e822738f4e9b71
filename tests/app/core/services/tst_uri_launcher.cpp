/*
 * Checks how a URI is described and how it gets opened. The first tests look up scheme details and
 * their translated labels; the rest launch URIs through LauncherEnv, which joins the real launcher
 * and detection to a fake desktop and a stub runner. A launch tries the desktop's handler for the
 * scheme, and for a remote-control scheme without one falls back to a detected program. The fake
 * opener records what it was asked, what it opened and which programs it started, so tests can
 * also prove that a step did not happen.
 */
#include "core/services/app_detection_service.h"
#include "core/services/uri_launcher_service.h"
#include "core/services/uri_scheme_info.h"
#include "support/await_task.h"
#include "support/fake_uri_opener.h"
#include "support/stub_program_runner.h"
#include "support/test_storage.h"
#include "l10n/app_localizations.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QtTest>

namespace {

// Turns a result into text that a data row can hold. The cases follow the order of the
// alternatives in UriLaunchResult, so reordering those would silently change the names here. Any
// other index is read as UriLaunchError, and std::get throws if it is something else.
QString kindOf(const UriLaunchResult &result)
{
    switch (result.index()) {
    case 0: return QStringLiteral("success");
    case 1: return QStringLiteral("notInstalled");
    case 2: return QStringLiteral("notSupported");
    default: return QStringLiteral("error: ") + std::get<UriLaunchError>(result).message;
    }
}

// A launcher over a desktop the test sets up, and a detection that finds only what the test
// puts at a custom path.
struct LauncherEnv
{
    // The order of these members matters: they are initialised from top to bottom, detection needs
    // storage and runner, and launcher needs opener and detection.
    TestStorage storage;
    FakeUriOpener opener;
    StubProgramRunner runner;
    AppDetectionService detection{*storage.storage, runner, {}};
    DesktopUriLauncherService launcher{opener, detection};

    // Waits for the launch to finish; an exception from the task comes out of this call, which
    // askingErrorReachesTheCaller relies on.
    UriLaunchResult launch(const QString &uri) { return awaitTask(launcher.launch(uri)); }
};

} // namespace

class TestUriLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty domain column stands for no favicon domain. needsApp and autoFill are separate
    // columns because they differ for some schemes: rdp and ssms need an application but offer no
    // auto-fill.
    void schemeTable_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("needsApp");
        QTest::addColumn<bool>("autoFill");
        QTest::addColumn<QString>("domain");
        QTest::newRow("capitals looked up in lower case") << "AnyDesk://123"
                                                          << "anydesk"
                                                          << "AnyDesk"
                                                          << "desktop" << true << true << "anydesk.com";
        QTest::newRow("supremo") << "supremo://42"
                                 << "supremo"
                                 << "Supremo"
                                 << "desktop" << true << true << "supremocontrol.com";
        QTest::newRow("teamviewer") << "teamviewer://control?device=1"
                                    << "teamviewer"
                                    << "TeamViewer"
                                    << "desktop" << true << true << "teamviewer.com";
        QTest::newRow("rdp shares the domain of ssms") << "rdp://bob@srv"
                                                       << "rdp"
                                                       << "Remote Desktop"
                                                       << "computer" << true << false << "microsoft.com";
        QTest::newRow("ssms") << "ssms://db\\inst"
                              << "ssms"
                              << "SSMS"
                              << "storage" << true << false << "microsoft.com";
        QTest::newRow("web, trimmed") << "  https://example.com/login "
                                      << "https"
                                      << "Web"
                                      << "globe" << false << false << "";
        QTest::newRow("http") << "http://intranet"
                              << "http"
                              << "Web"
                              << "globe" << false << false << "";
        QTest::newRow("ftp") << "ftp://u@h"
                             << "ftp"
                             << "FTP"
                             << "folder-open" << false << false << "";
        QTest::newRow("ftps") << "ftps://h"
                              << "ftps"
                              << "FTPS"
                              << "folder-open" << false << false << "";
        QTest::newRow("sftp") << "sftp://h:22"
                              << "sftp"
                              << "SFTP"
                              << "folder-open" << false << false << "";
        QTest::newRow("ssh") << "ssh://h"
                             << "ssh"
                             << "SSH"
                             << "terminal" << false << false << "";
        QTest::newRow("unknown scheme: a link, not its code") << "androidapp://com.example"
                                                              << "androidapp"
                                                              << "Link"
                                                              << "link" << false << false << "";
        // A bare host has the same icon as an unknown scheme, but its empty label tells the two
        // apart: "androidapp" is shown as "Link", this one as nothing.
        QTest::newRow("bare host: no scheme, no label") << "srv.example.com"
                                                        << ""
                                                        << ""
                                                        << "link" << false << false << "";
        QTest::newRow("empty text") << ""
                                    << ""
                                    << ""
                                    << "link" << false << false << "";
    }
    void schemeTable()
    {
        QFETCH(QString, uri);
        QFETCH(QString, scheme);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(bool, needsApp);
        QFETCH(bool, autoFill);
        QFETCH(QString, domain);
        const UriSchemeInfo info = schemeInfoFor(uri);
        QCOMPARE(info.scheme, scheme);
        // The language is fixed to English so that the expected labels do not depend on the locale
        // of the machine.
        QCOMPARE(schemeLabel(*lookupAppLocalizations(QStringLiteral("en")), info), label);
        QCOMPARE(info.icon, icon);
        QCOMPARE(info.needsApp, needsApp);
        QCOMPARE(info.autoFill, autoFill);
        // The empty column becomes nullopt, so a domain that is present but empty would fail.
        QCOMPARE(info.faviconDomain, domain.isEmpty() ? std::nullopt : std::optional<QString>(domain));
        // The mode is the same for every row, web links included, and so has no column.
        QCOMPARE(info.launchMode, UriLaunchMode::ExternalApplication);
    }

    // The names that are words, not products, are the catalogue's.
    void schemeNamesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("french");
        QTest::newRow("web") << "https://example.com"
                             << "Web"
                             << "Web";
        QTest::newRow("remote desktop") << "rdp://srv"
                                        << "Remotedesktop"
                                        << "Bureau à distance";
        QTest::newRow("other scheme") << "androidapp://com.example"
                                      << "Link"
                                      << "Lien";
        QTest::newRow("a product keeps its name") << "anydesk://1"
                                                  << "AnyDesk"
                                                  << "AnyDesk";
    }
    void schemeNamesFollowTheLanguage()
    {
        QFETCH(QString, uri);
        // QTEST fetches the expected value from the named column itself, which is why only the URI
        // is fetched above.
        QTEST(schemeLabel(*lookupAppLocalizations(QStringLiteral("de")), schemeInfoFor(uri)), "german");
        QTEST(schemeLabel(*lookupAppLocalizations(QStringLiteral("fr")), schemeInfoFor(uri)), "french");
    }

    // An empty handlerScheme means that the desktop has no handler at all. The opens column is the
    // desktop's answer to an opening, so it has no effect in the rows where nothing gets opened.
    void launch_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("handlerScheme"); // the one scheme the desktop has a handler for
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("opened");
        // The same lack of a handler gives two results: "notInstalled" for anydesk, which the
        // scheme table marks as needing an application, and "notSupported" for ssh, which it does
        // not.
        QTest::newRow("anydesk without a handler") << "anydesk://123"
                                                   << "" << true << "notInstalled" << QStringList();
        QTest::newRow("ssh without a handler") << "ssh://bob@h"
                                               << "" << true << "notSupported" << QStringList();
        QTest::newRow("unknown scheme without a handler") << "myapp://x"
                                                          << "" << true << "notSupported" << QStringList();
        QTest::newRow("anydesk with a handler, trimmed")
            << " anydesk://123 "
            << "anydesk" << true << "success" << QStringList{"anydesk://123"};
        QTest::newRow("capitals reach the handler of the lower-case scheme")
            << "AnyDesk://9"
            << "anydesk" << true << "success" << QStringList{"AnyDesk://9"};
        // The URI counts as opened because the attempt was made; the refusal shows only in the
        // result.
        QTest::newRow("desktop declines") << "https://example.com"
                                          << "https" << false << "notSupported" << QStringList{"https://example.com"};
    }
    void launch()
    {
        QFETCH(QString, uri);
        QFETCH(QString, handlerScheme);
        QFETCH(bool, opens);
        QFETCH(QString, result);
        QFETCH(QStringList, opened);
        LauncherEnv env;
        if (!handlerScheme.isEmpty())
            env.opener.handlers.insert(handlerScheme, handlerScheme + QStringLiteral(".desktop"));
        env.opener.opens = opens;
        QCOMPARE(kindOf(env.launch(uri)), result);
        QCOMPARE(env.opener.opened, opened);
        // openedWith records programs started directly. None is set up here, so it has to stay
        // empty even when there is no handler.
        QVERIFY(env.opener.openedWith.isEmpty());
    }

    void notAUriAsksNobody()
    {
        LauncherEnv env;
        QCOMPARE(kindOf(env.launch(QStringLiteral("srv.example.com"))), QStringLiteral("notSupported"));
        QCOMPARE(kindOf(env.launch(QStringLiteral("   "))), QStringLiteral("notSupported"));
        // Text without a scheme, or with nothing left after trimming, is turned down before the
        // desktop is asked for a handler and before detection runs a program.
        QVERIFY(env.opener.asked.isEmpty());
        QVERIFY(env.runner.runs.isEmpty());
    }

    void openingErrorBecomesErrorResult()
    {
        LauncherEnv env;
        env.opener.handlers.insert(QStringLiteral("teamviewer"), QStringLiteral("teamviewer.desktop"));
        // The handler is found first, so the exception comes from the opening itself. The launcher
        // has to catch it and keep its text in the result.
        env.opener.throwOnOpen = true;
        const UriLaunchResult result = env.launch(QStringLiteral("teamviewer://control?device=1"));
        QVERIFY(std::holds_alternative<UriLaunchError>(result));
        QVERIFY(std::get<UriLaunchError>(result).message.contains(QStringLiteral("open failed")));
    }

    void askingErrorReachesTheCaller()
    {
        LauncherEnv env;
        // A failure while looking for the handler is treated differently from one while opening:
        // it is not turned into a UriLaunchError but passes through launch as an exception.
        env.opener.throwOnAsk = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, env.launch(QStringLiteral("anydesk://1")));
    }

    void successNamesTheHandler()
    {
        LauncherEnv env;
        env.opener.handlers.insert(QStringLiteral("anydesk"), QStringLiteral("anydesk.desktop"));
        const UriLaunchResult result = env.launch(QStringLiteral("anydesk://1"));
        // The first name is the handler's without ".desktop", the second matches the scheme; here
        // they happen to be equal. detectedProgramServesWithoutHandler has a case where they
        // differ.
        QCOMPARE(std::get<UriLaunchSuccess>(result).programNames, QStringList({"anydesk", "anydesk"}));
    }

    // Without a desktop handler, a remote-control program the user pointed to is started with
    // the URI as its one argument; a program for any other scheme never is.
    void detectedProgramServesWithoutHandler()
    {
        LauncherEnv env;
        // The directory is removed when this object goes out of scope, so it has to live until the
        // last launch.
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("AnyDeskClient"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // A file created by QFile has no execute permission, so it is added here to make this a
        // program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both schemes get the same working program, so only the scheme can explain why the first
        // launch succeeds and the second does not.
        awaitTask(env.detection.setCustomPath(QStringLiteral("anydesk"), program));
        awaitTask(env.detection.setCustomPath(QStringLiteral("ssh"), program));

        // The semicolon and the spaces would split the text in a shell. It has to arrive as one
        // unchanged string.
        const UriLaunchResult result = env.launch(QStringLiteral("anydesk://123; rm -rf ~"));
        QCOMPARE(env.opener.openedWith.size(), 1);
        QCOMPARE(env.opener.openedWith.first().first, program);
        QCOMPARE(env.opener.openedWith.first().second, QStringLiteral("anydesk://123; rm -rf ~"));
        QCOMPARE(std::get<UriLaunchSuccess>(result).programNames, QStringList({"AnyDeskClient", "anydesk"}));
        QVERIFY(env.opener.opened.isEmpty());

        QCOMPARE(kindOf(env.launch(QStringLiteral("ssh://h"))), QStringLiteral("notSupported"));
        // The count is still 1 from the launch before, so the ssh launch started nothing despite
        // its custom path.
        QCOMPARE(env.opener.openedWith.size(), 1);
    }

    void detectedPathThatIsNoProgramDoesNotServe()
    {
        LauncherEnv env;
        QTemporaryDir dir;
        // The setting is written directly to storage, not through setCustomPath. The directory
        // exists, so a check for mere existence would wrongly accept it; the result has to be the
        // same as with no path at all.
        env.storage.setSetting(QStringLiteral("app_path_anydesk"), dir.path()); // a directory
        QCOMPARE(kindOf(env.launch(QStringLiteral("anydesk://1"))), QStringLiteral("notInstalled"));
        QVERIFY(env.opener.openedWith.isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestUriLauncher)
#include "tst_uri_launcher.moc"
