#pragma once

#include <QPixmap>
#include <QWidget>

// The themed picture behind a screen's body, with a tint for legibility; the child fills it.
// Until the picture is decoded, the tinted surface stands in for it.
class ThemedBackground : public QWidget
{
    Q_OBJECT
public:
    explicit ThemedBackground(QWidget *child, QWidget *parent = nullptr);

    static QString assetFor(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture of `asset` scaled to cover this widget, made once per picture and size.
    const QPixmap &coverFor(const QString &asset);

    QString m_coverAsset;
    QSize m_coverPixels;
    QPixmap m_cover;
};
