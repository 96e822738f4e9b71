#pragma once

#include "features/password_health/domain/vault_health_report.h"

#include <QAbstractListModel>

class AppLocalizations;
#include <QListView>

// The rows of one issue section: a key, the item's name, its user name below when it has one,
// and the badges that apply ("Weak", "Reused", "Pwned"). Rows have no action. A model with a
// painting delegate, since a large vault may list thousands of rows.
class HealthItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { UsernameRole = Qt::UserRole + 1, BadgesRole, BadgeTonesRole };

    HealthItemModel(QList<PasswordHealthItem> items, const AppLocalizations &l, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The badges of an entry, in their order: their texts and (as ints) their tones.
    QStringList badges(const PasswordHealthItem &entry) const;
    static QVariantList badgeTones(const PasswordHealthItem &entry);

private:
    QList<PasswordHealthItem> m_items;
    QString m_weak;
    QString m_reused;
    QString m_pwned;
};

class HealthItemList : public QListView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    static constexpr int kVisibleRows = 8;

    HealthItemList(QList<PasswordHealthItem> items, const AppLocalizations &l, QWidget *parent = nullptr);
};
