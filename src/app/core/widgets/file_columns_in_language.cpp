#include "core/widgets/file_columns_in_language.h"

#include "core/l10n/locale_format.h"
#include "core/l10n/mime_comment.h"
#include "l10n/app_localizations.h"

#include <QAbstractFileIconProvider>
#include <QFileSystemModel>
#include <QLocale>
#include <QMimeDatabase>

FileColumnsInLanguage::FileColumnsInLanguage(std::shared_ptr<const AppLocalizations> localizations, QObject *parent)
    : QIdentityProxyModel(parent), m_localizations(std::move(localizations))
{
}

QVariant FileColumnsInLanguage::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (files && role == Qt::DecorationRole && index.column() == NameColumn && files->iconProvider())
        return files->iconProvider()->icon(files->fileInfo(mapToSource(index)));
    if (!files || role != Qt::DisplayRole || index.column() == NameColumn)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const AppLocalizations &l = *m_localizations;
    switch (index.column()) {
    case SizeColumn:
        // A folder has no size of its own; the model leaves it blank too.
        return files->isDir(source) ? QVariant(QString()) : LocaleFormat::dataSize(l, files->size(source));
    case TypeColumn: return kind(source);
    case ModifiedColumn: return LocaleFormat::dateTime(l, files->lastModified(source));
    default: return QIdentityProxyModel::data(index, role);
    }
}

QString FileColumnsInLanguage::kind(const QModelIndex &sourceIndex) const
{
    const auto *files = static_cast<const QFileSystemModel *>(sourceModel());
    const AppLocalizations &l = *m_localizations;
    const QFileInfo info = files->fileInfo(sourceIndex);
    if (info.isDir())
        return info.isRoot() ? l.fileDialogKindDrive() : l.fileDialogKindFolder();
    if (info.isSymLink() && !info.exists())
        return l.fileDialogKindShortcut();
    const QString path = info.absoluteFilePath();
    if (const auto known = m_kinds.constFind(path); known != m_kinds.cend())
        return *known;
    QString comment = mimeComment(QMimeDatabase().mimeTypeForFile(info).name(), l.catalogueLocale());
    // A kind the database has no text for in this language: its file name's ending, which reads
    // the same in every language, rather than the database's English. Some languages' kinds start
    // in lower case ("base de données SQLite3"): they take a capital as the column's own entries
    // ("Dossier") have.
    if (comment.isEmpty())
        comment = info.suffix().isEmpty() ? l.fileDialogKindUnknown() : info.suffix().toUpper();
    else
        comment = QLocale(l.catalogueLocale()).toUpper(comment.left(1)) + comment.mid(1);
    m_kinds.insert(path, comment);
    return comment;
}
