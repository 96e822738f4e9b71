/*
 * Drives a page state frame through its loading, error, empty and content states and compares
 * which parts are visible after each sequence. A fixture puts the frame in a window with labelled
 * parts and reports the visible ones by name. The tests feed it either lists of steps, or
 * asynchronous values that the frame turns into a state through an error callback and a fill
 * callback. The last test follows the retry button from its text to its signal.
 */
#include "core/widgets/page_state_frame.h"
#include "support/accessible_tree.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

namespace {

// A frame with a header, a footer and a loading detail, shown in a window.
struct FrameFixture
{
    // Declared ahead of the frame because members are initialised in declaration order and the
    // frame's initialiser uses both the window and the content.
    QWidget window;
    QWidget *content = new QLabel(QStringLiteral("content"));
    QWidget *header = new QLabel(QStringLiteral("header"));
    QWidget *footer = new QLabel(QStringLiteral("footer"));
    QWidget *detail = new QLabel(QStringLiteral("detail"));
    PageStateFrame *frame;

    explicit FrameFixture(PageStateFrame::Layout layout = {}) : frame(new PageStateFrame(content, layout, {}, &window))
    {
        frame->addHeader(header);
        frame->addFooter(footer);
        frame->addLoadingDetail(detail);
        frame->setEmptyText(QStringLiteral("Nothing here"));
        window.resize(400, 300);
        // The window has no layout of its own, so the frame does not follow its size and is sized
        // by hand.
        frame->resize(400, 300);
        window.show();
    }

    // Finds a part by its object name, and gives null if the frame has none. Renaming an object in
    // the frame therefore changes what these tests see.
    QWidget *part(const char *name) const { return frame->findChild<QWidget *>(QLatin1String(name)); }
    QPushButton *retry() const { return frame->findChild<QPushButton *>(QStringLiteral("retryButton")); }
    QLabel *errorText() const { return frame->findChild<QLabel *>(QStringLiteral("errorText")); }

    // The parts the user sees, by a short name each.
    QStringList shown() const
    {
        // The order here fixes the order of the result, and the expected lists in the test rows
        // must follow it: "empty" comes before "header", and "content" between "header" and
        // "footer".
        const QList<std::pair<QString, QWidget *>> parts{
            {"spinner", part("loadingIndicator")}, {"detail", detail}, {"error", errorText()}, {"retry", retry()},
            {"empty", part("emptyText")},          {"header", header}, {"content", content},   {"footer", footer}};
        QStringList names;
        // isVisibleTo asks whether the part would show if the window did, so the result does not
        // depend on the window system having exposed the window yet.
        for (const auto &[name, widget] : parts)
            if (widget && widget->isVisibleTo(&window))
                names << name;
        return names;
    }
};

using FrameStep = std::function<void(PageStateFrame *)>;

} // namespace

// Lets a list of steps be stored in a test data column. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace and before the first use of the type.
Q_DECLARE_METATYPE(QList<FrameStep>)

// Which parts of a page's body show for each state, whatever the states before it were.
class TestPageStateFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsOneStateAtATime_data()
    {
        const FrameStep loading = [](PageStateFrame *f) { f->showLoading(); };
        const FrameStep error = [](PageStateFrame *f) { f->showError(QStringLiteral("It failed")); };
        const FrameStep empty = [](PageStateFrame *f) { f->showEmpty(); };
        const FrameStep content = [](PageStateFrame *f) { f->showContent(); };
        // Only sets the button's text. The rows show that the button itself appears in the error
        // state alone, and that an empty text takes it away again.
        const FrameStep offerRetry = [](PageStateFrame *f) { f->setRetryText(QStringLiteral("Retry")); };
        const FrameStep withdrawRetry = [](PageStateFrame *f) { f->setRetryText(QString()); };
        QTest::addColumn<QList<FrameStep>>("steps");
        QTest::addColumn<PageStateFrame::State>("state");
        QTest::addColumn<QStringList>("shown");

        // With no steps the row checks the state the constructor leaves.
        QTest::newRow("new frame: loading")
            << QList<FrameStep>{} << PageStateFrame::State::Loading << QStringList{"spinner", "detail"};
        QTest::newRow("error without retry")
            << QList<FrameStep>{error} << PageStateFrame::State::Error << QStringList{"error"};
        QTest::newRow("error with retry")
            << QList<FrameStep>{offerRetry, error} << PageStateFrame::State::Error << QStringList{"error", "retry"};
        QTest::newRow("retry withdrawn") << QList<FrameStep>{offerRetry, withdrawRetry, error}
                                         << PageStateFrame::State::Error << QStringList{"error"};
        QTest::newRow("empty keeps header and footer")
            << QList<FrameStep>{empty} << PageStateFrame::State::Empty << QStringList{"empty", "header", "footer"};
        QTest::newRow("content keeps header and footer") << QList<FrameStep>{content} << PageStateFrame::State::Content
                                                         << QStringList{"header", "content", "footer"};
        QTest::newRow("empty, then content") << QList<FrameStep>{empty, content} << PageStateFrame::State::Content
                                             << QStringList{"header", "content", "footer"};
        QTest::newRow("content, then empty") << QList<FrameStep>{content, empty} << PageStateFrame::State::Empty
                                             << QStringList{"empty", "header", "footer"};
        // Loading hides the header and footer as well as the content, while the empty state keeps
        // them.
        QTest::newRow("content, then a reload") << QList<FrameStep>{offerRetry, content, loading}
                                                << PageStateFrame::State::Loading << QStringList{"spinner", "detail"};
        QTest::newRow("error, then content")
            << QList<FrameStep>{offerRetry, error, content} << PageStateFrame::State::Content
            << QStringList{"header", "content", "footer"};
    }
    void showsOneStateAtATime()
    {
        QFETCH(QList<FrameStep>, steps);
        QFETCH(PageStateFrame::State, state);
        QFETCH(QStringList, shown);
        // Runs the steps in a new frame for both layouts, with maxWidth 0 and 460, so the visible
        // parts must not depend on the layout and nothing carries over from the first pass.
        for (const bool scrolls : {false, true}) {
            FrameFixture f({.maxWidth = scrolls ? 460 : 0});
            for (const FrameStep &step : steps)
                step(f.frame);
            QCOMPARE(f.frame->state(), state);
            QCOMPARE(f.shown(), shown);
        }
    }

    void rendersAnAsyncValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<PageStateFrame::State>("state");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QList<int>>("filledWith");
        // Counts calls of the fill callback, which tells an empty result (called once, with no
        // rows) from loading and failure (not called).
        QTest::addColumn<int>("fills");

        QTest::newRow("loading") << "loading" << PageStateFrame::State::Loading << QString() << QList<int>() << 0;
        QTest::newRow("failed") << "failed" << PageStateFrame::State::Error << QStringLiteral("Could not load: offline")
                                << QList<int>() << 0;
        QTest::newRow("nothing") << "nothing" << PageStateFrame::State::Empty << QString() << QList<int>() << 1;
        QTest::newRow("rows") << "rows" << PageStateFrame::State::Content << QString() << QList<int>{1, 2} << 1;
    }
    void rendersAnAsyncValue()
    {
        QFETCH(QString, value);
        QFETCH(PageStateFrame::State, state);
        QFETCH(QString, errorText);
        QFETCH(QList<int>, filledWith);
        QFETCH(int, fills);
        // Keyed by the text in the "value" column, because the rows carry only that text. A new
        // row needs an entry with the same key here.
        const QHash<QString, AsyncValue<QList<int>>> values{
            {"loading", AsyncValue<QList<int>>::loading()},
            {"failed", AsyncValue<QList<int>>::error(std::make_exception_ptr(std::runtime_error("offline")))},
            {"nothing", AsyncValue<QList<int>>::data({})},
            {"rows", AsyncValue<QList<int>>::data({1, 2})}};
        FrameFixture f;
        // A state left from before must not survive.
        f.frame->showContent();
        QList<int> filled;
        int calls = 0;
        // The frame picks the state from the value: loading and failure do not reach the fill
        // callback, and data does. The callback's return value then decides between content (true)
        // and empty (false).
        f.frame->render(
            values.value(value),
            [](std::exception_ptr failure) {
                try {
                    // An exception_ptr can be read only by rethrowing it. The "failed" row holds a
                    // runtime_error, so what() gives "offline" and the text becomes "Could not
                    // load: offline".
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    return QStringLiteral("Could not load: %1").arg(QString::fromUtf8(e.what()));
                }
            },
            [&](const QList<int> &rows) {
                filled = rows;
                ++calls;
                // For {1, 2} this is true and the frame shows content. For an empty list it is
                // false and the frame shows the empty text.
                return !rows.isEmpty();
            });
        QCOMPARE(f.frame->state(), state);
        QCOMPARE(calls, fills);
        QCOMPARE(filled, filledWith);
        if (state == PageStateFrame::State::Error)
            QCOMPARE(f.errorText()->text(), errorText);
    }

    void retryIsNamedAndAsksForAReload()
    {
        FrameFixture f;
        f.frame->setRetryText(QStringLiteral("Try again"));
        f.frame->showError(QStringLiteral("It failed"));
        QSignalSpy retried(f.frame, &PageStateFrame::retryRequested);
        QCOMPARE(f.retry()->text(), QStringLiteral("Try again"));
        // Checked while the button is visible, so its accessible name is covered along with the
        // rest of the window.
        QCOMPARE(unnamedInteractiveElements(&f.window), QStringList());
        QTest::mouseClick(f.retry(), Qt::LeftButton);
        QCOMPARE(retried.size(), 1);
        // What the retry brings replaces the failure.
        f.frame->showLoading();
        QVERIFY(!f.retry()->isVisibleTo(&f.window));
    }
};

OLVARIN_TEST(TestPageStateFrame)
#include "tst_page_state_frame.moc"
