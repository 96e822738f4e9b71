#include "platform/autofill/auto_fill_service.h"

#include "support/fake_auto_fill_desktop.h"
#include "support/fill_outcome_text.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

constexpr qint64 kTargetPid = 77;
constexpr quint64 kTargetWindow = 0x400001;
constexpr qint64 kOtherPid = 88;
constexpr quint64 kOtherWindow = 0x600001;
const QRect userPlace(10, 10, 200, 30);
const QRect passwordPlace(10, 50, 200, 30);
const QRect searchPlace(10, 90, 200, 30);

FillCredentials credentials(std::optional<QString> username, std::optional<QString> password)
{
    return FillCredentials{std::move(username), std::move(password)};
}

FakeElementPtr field(const FakeElementPtr &parent, const QString &name, AccessibleKind kind, QRect place)
{
    return parent->add(fakeElement(name, kind, place));
}

} // namespace

// The typing of a fill while something else takes the focus: a notification of another
// application, a dialog, a click. Keys typed after that would land where the focus went.
class TestAutoFillService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAutoFillDesktop> m_desktop;
    std::unique_ptr<AutoFillService> m_service;
    FakeElementPtr m_target;
    FakeElementPtr m_user;
    FakeElementPtr m_password;
    FakeElementPtr m_search; // a plain field of the target window, outside the login form
    FakeElementPtr m_other;  // the focused field of another application's window
    WindowOwner m_otherOwner;

    QString fill(FillCredentials credentials)
    {
        std::optional<FillOutcome> reply;
        auto task = [](AutoFillService &service, FillCredentials c, std::optional<FillOutcome> &out) -> QCoro::Task<> {
            auto filling = service.fill(std::move(c));
            out = co_await filling;
        }(*m_service, std::move(credentials), reply);
        for (int step = 0; !reply && step < 4000; ++step) {
            QCoreApplication::processEvents();
            if (!reply)
                m_desktop->clock->advance(std::chrono::milliseconds(5));
        }
        return reply ? fillOutcomeText(*reply) : QStringLiteral("<no reply>");
    }

private Q_SLOTS:
    void init()
    {
        m_desktop = std::make_unique<FakeAutoFillDesktop>();
        m_service = std::make_unique<AutoFillService>(m_desktop->parts());

        FakeElementPtr chatWindow = fakeWindow();
        m_other = field(chatWindow, "chat", AccessibleKind::TextField, userPlace);
        m_otherOwner = m_desktop->addApplication(kOtherPid, kOtherWindow, chatWindow);
        m_other->takeFocus();

        m_target = fakeWindow();
        m_user = field(m_target, "user", AccessibleKind::TextField, userPlace);
        m_password = field(m_target, "pass", AccessibleKind::PasswordField, passwordPlace);
        m_search = field(m_target, "search", AccessibleKind::TextField, searchPlace);
        m_desktop->windows->activateByUser(m_desktop->addApplication(kTargetPid, kTargetWindow, m_target));
        m_desktop->windows->activateByUser(WindowOwner{0x500001, FakeAutoFillDesktop::kOwnPid, "Olvarin", "Olvarin"});
    }

    void cleanup()
    {
        m_service.reset();
        m_desktop.reset();
    }

    // After six keys the focus goes elsewhere: nothing more is typed, neither there nor in
    // the form, and the answer is a failure the quick-fill sheet follows up on.
    void typingStopsWhenTheFocusMoves_data()
    {
        QTest::addColumn<QString>("thief"); // "other window", "other field"
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<QString>("user");     // what the user-name field holds at the end
        QTest::addColumn<QString>("password"); // what the password field holds at the end
        QTest::addColumn<QStringList>("log");

        QTest::newRow("another window takes the activation during the user name")
            << "other window" << std::optional<QString>("annabelle") << "annabe"
            << "" << QStringList{"focus user", "select all", "type annabe"};
        QTest::newRow("another field takes the focus during the user name")
            << "other field" << std::optional<QString>("annabelle") << "annabe"
            << "" << QStringList{"focus user", "select all", "type annabe"};
        QTest::newRow("another window takes the activation during the password")
            << "other window" << std::optional<QString>("ann") << "ann"
            << "Sec" << QStringList{"focus user", "select all", "type ann", "tab", "type Sec"};
        QTest::newRow("only a password, another field takes the focus")
            << "other field" << std::optional<QString>() << ""
            << "Secret" << QStringList{"focus pass", "select all", "type Secret"};
    }

    void typingStopsWhenTheFocusMoves()
    {
        QFETCH(QString, thief);
        QFETCH(std::optional<QString>, username);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, log);
        m_desktop->input->afterCharacter = [this, thief](int typed) {
            if (typed != 6)
                return;
            if (thief == QLatin1String("other window"))
                m_desktop->windows->activateByUser(m_otherOwner);
            else
                m_search->takeFocus();
        };

        QCOMPARE(fill(credentials(username, "Secret-password")), QStringLiteral("focusLost"));
        QCOMPARE(m_desktop->input->log, log);
        QCOMPARE(m_user->text, user);
        QCOMPARE(m_password->text, password);
        QCOMPARE(m_other->text, QString());
        QCOMPARE(m_search->text, QString());
    }

    void undisturbedTypingFillsBothFields()
    {
        QCOMPARE(fill(credentials("annabelle", "Secret-password")), QStringLiteral("filled"));
        QCOMPARE(m_user->text, QStringLiteral("annabelle"));
        QCOMPARE(m_password->text, QStringLiteral("Secret-password"));
        QCOMPARE(m_other->text, QString());
    }

    // The window manager raised the window, but its application never took the activation:
    // a click's focus could be undone at any key, so nothing is typed.
    void aWindowItsApplicationNeverActivatesGetsNoKeys()
    {
        m_target->active = false;
        QCOMPARE(fill(credentials("ann", "pw")), QStringLiteral("noTarget"));
        QCOMPARE(m_desktop->input->log, QStringList());
    }
};

OLVARIN_TEST_GUILESS(TestAutoFillService)
#include "tst_auto_fill_service.moc"
