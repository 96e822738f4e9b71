#include "platform/debug_log.h"

#include <QLoggingCategory>
#include <QMutex>

#include <map>
#include <memory>

namespace {

// A category made on first use of its tag; it lives as long as the process, as Qt expects.
struct TagCategory
{
    explicit TagCategory(QByteArray categoryName)
        : name(std::move(categoryName)), category(name.constData(), QtInfoMsg)
    {
    }
    QByteArray name; // the category keeps a pointer into it
    QLoggingCategory category;
};

QString tagOf(const QString &line)
{
    if (!line.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype end = line.indexOf(QLatin1Char(']'));
    return end > 1 ? line.mid(1, end - 1) : QString();
}

const QLoggingCategory &categoryFor(const QString &tag)
{
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<TagCategory>> categories;
    const QMutexLocker lock(&mutex);
    auto &slot = categories[tag];
    if (!slot) {
        const QByteArray name = tag.isEmpty() ? QByteArrayLiteral("olvarin")
                                              : "olvarin." + tag.toLower().toUtf8();
        slot = std::make_unique<TagCategory>(name);
    }
    return slot->category;
}

} // namespace

void debugLog(const QString &line)
{
    qCInfo(categoryFor(tagOf(line))).noquote() << line;
}
