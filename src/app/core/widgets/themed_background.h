#pragma once

#include <QPixmap>
#include <QWidget>

// The themed picture behind a screen's body, with a tint for legibility; the child fills it.
class ThemedBackground : public QWidget
{
    Q_OBJECT
public:
    explicit ThemedBackground(QWidget *child, QWidget *parent = nullptr);

    static QString assetFor(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_pictureAsset;
    QPixmap m_picture;
};
