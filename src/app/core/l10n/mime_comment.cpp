#include "core/l10n/mime_comment.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// The comments of one kind's file, keyed by their xml:lang ("" for the English one).
QString commentIn(QFile &file, const QString &language)
{
    QXmlStreamReader xml(&file);
    QString regional;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("mime-type"))
            continue; // its children are the comments
        if (xml.name() != QLatin1String("comment")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString lang = xml.attributes().value(QLatin1String("xml:lang")).toString();
        const QString text = xml.readElementText().trimmed();
        const bool english = language == QLatin1String("en");
        if (english ? lang.isEmpty() : lang == language)
            return text;
        if (!english && regional.isEmpty() && lang.startsWith(language + QLatin1Char('_')))
            regional = text;
    }
    return regional;
}

} // namespace

QString mimeComment(const QString &mimeName, const QString &catalogueLocale, const QStringList &dataDirs)
{
    if (mimeName.isEmpty() || mimeName.contains(QLatin1String("..")))
        return QString();
    const QString language = catalogueLocale.section(QLatin1Char('_'), 0, 0);
    for (const QString &dir : dataDirs) {
        QFile file(dir + QStringLiteral("/mime/") + mimeName + QStringLiteral(".xml"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first file found is the one the database uses; a later one is shadowed.
        return commentIn(file, language);
    }
    return QString();
}
