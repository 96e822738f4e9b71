#pragma once

#include <QProgressBar>

class VisibleTicker;

// A progress bar that says only "busy": a band sweeping along the track, drawn by the bar
// itself. The style's own busy animation redraws the bar through the style sheet at every frame
// of the screen while a sign-in or a sync waits; this one moves twenty steps a second and draws
// itself, at less than half the window thread's time. To assistive tools it is still a progress
// bar without a range, which they read as busy.
class BusyBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit BusyBar(QWidget *parent = nullptr);

    // Whether the band moves: only while the bar is shown.
    bool isMoving() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VisibleTicker *m_ticker;
};
