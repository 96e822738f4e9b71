/*
 * Reads, writes and clears the system clipboard through Qt, adding a hint format beside the text
 * when the content is secret.
 */
#include "platform/clipboard/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

const char *const SystemClipboard::passwordManagerHintFormat = "x-kde-passwordManagerHint";

void SystemClipboard::setText(const QString &text, Content content)
{
    auto *data = new QMimeData;
    data->setText(text);
    if (content == Content::Secret)
        data->setData(QString::fromLatin1(passwordManagerHintFormat), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

QString SystemClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

void SystemClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}
