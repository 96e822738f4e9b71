#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class FaviconImages;
class ProviderContainer;

// The site icon of a login URI, square, `size` wide; the fallback picture while it loads, when
// the URI has no icon or when the icon cannot be had or decoded.
class FaviconWidget : public QWidget
{
    Q_OBJECT
public:
    FaviconWidget(ProviderContainer &container, const QString &uri, const QPixmap &fallback, int size,
                  QWidget *parent = nullptr);

    // Loads the icon of a new URI; the same URI again loads nothing.
    void setUri(const QString &uri);
    QString uri() const { return m_uri; }
    // True while the site icon (not the fallback) is drawn.
    bool showsIcon() const;

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int devicePixels() const;

    FaviconImages &m_images;
    QString m_uri;
    std::optional<QString> m_site;
    QPixmap m_fallback;
    int m_size;
};
