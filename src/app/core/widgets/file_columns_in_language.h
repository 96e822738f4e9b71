#pragma once

#include <QHash>
#include <QIdentityProxyModel>

#include <memory>

class AppLocalizations;

// Stands between Qt's file dialog and its file system model: the size, kind and modification
// time of each entry as the catalogue's language writes them. The model alone writes them in the
// system's language ("0 bytes", "CSV document" in a German window). Each entry's picture comes
// from the model's icon provider as it is now: the model's own pictures are drawn on its thread,
// with whichever provider it had when the folder was first read.
class FileColumnsInLanguage : public QIdentityProxyModel
{
    Q_OBJECT
public:
    // The file system model's columns, in its order.
    enum Column { NameColumn, SizeColumn, TypeColumn, ModifiedColumn };

    FileColumnsInLanguage(std::shared_ptr<const AppLocalizations> localizations, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString kind(const QModelIndex &sourceIndex) const;

    std::shared_ptr<const AppLocalizations> m_localizations;
    // By path: a kind is read from the database once, not at every paint.
    mutable QHash<QString, QString> m_kinds;
};
