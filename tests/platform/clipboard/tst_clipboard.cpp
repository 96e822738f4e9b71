/*
 * Checks on the application's real clipboard that a secret text carries an extra hint format, that
 * ordinary text does not, and that clearing leaves no text.
 */
#include "platform/clipboard/clipboard.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

class TestClipboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secretsCarryThePasswordManagerHint()
    {
        SystemClipboard clipboard;
        clipboard.setText("hunter2", Clipboard::Content::Secret);
        QCOMPARE(clipboard.text(), QString("hunter2"));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->data(SystemClipboard::passwordManagerHintFormat), QByteArray("secret"));

        // Setting a text replaces the whole mime data, so the hint must be gone; the data is
        // fetched anew because the earlier pointer may no longer be valid.
        clipboard.setText("user@example.org");
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat(SystemClipboard::passwordManagerHintFormat));

        clipboard.clear();
        QVERIFY(clipboard.text().isEmpty());
    }
};

OLVARIN_TEST(TestClipboard)
#include "tst_clipboard.moc"
