#pragma once

#include <QLabel>

// A one-line label that fits any width: it cuts its text with an ellipsis instead of growing
// or being clipped, and keeps the whole text as its tooltip and accessible name. Allowed two
// lines, it breaks a text too long for one at a blank first.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    void setFullText(const QString &text);
    // 1 (the default) or 2.
    void setMaximumLines(int lines);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_full;
    int m_lines = 1;
};
