#pragma once

#include <QFrame>
#include <QWidget>

class AppLocalizations;
struct VaultHealthReport;

// A ring showing progress 0..1: the full track, then the arc clockwise from the top.
class ScoreRing : public QWidget
{
    Q_OBJECT
public:
    explicit ScoreRing(QWidget *parent = nullptr);
    void setScore(int score, const QColor &arc, const QColor &track);
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress = 0;
    int m_score = 0;
    QColor m_arc;
    QColor m_track;
};

// The score in its ring, its band and the number of logins analysed.
class ScoreCard : public QFrame
{
    Q_OBJECT
public:
    ScoreCard(const VaultHealthReport &report, const AppLocalizations &l, QWidget *parent = nullptr);
};
