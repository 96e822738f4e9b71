#pragma once

#include "core/theme/tone_colors.h"
#include "features/password_health/domain/vault_health_report.h"

#include <QList>
#include <QString>

class AppLocalizations;
class ExpandableCard;
class QWidget;

// One kind of finding, as its counter chip and its section show it.
struct IssueKind
{
    QString name; // object name of its widgets
    QString icon;
    Tone tone;
    QString title;
    QString subtitle;
    QList<PasswordHealthItem> items;
    QString emptyText;
    bool emptyIsError = false; // the empty text reports a failure, not a clean result
};

// Weak, reused, compromised and expired, in that order.
QList<IssueKind> issueKinds(const VaultHealthReport &report, const AppLocalizations &l);

// Four chips of equal width with the counts.
QWidget *makeStatsRow(const QList<IssueKind> &kinds, const AppLocalizations &l, QWidget *parent);
// The expandable card of one kind: open when it has items.
ExpandableCard *makeIssueSection(const IssueKind &kind, const AppLocalizations &l, QWidget *parent);
