#pragma once

#include "core/theme/tone_colors.h"

#include <QFrame>

#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// A card with a header (icon, title, subtitle) that shows or hides its content; the whole header
// toggles it, by mouse or, through its button, from the keyboard.
class ExpandableCard : public QFrame
{
    Q_OBJECT
public:
    explicit ExpandableCard(QWidget *parent = nullptr);

    // The title in the tone given, else in the default text colour.
    void setHeader(const QString &icon, const QColor &iconColor, const QString &title, std::optional<Tone> titleTone,
                   const QString &subtitle);
    // Placed at the end of the header, before the toggle.
    void addHeaderWidget(QWidget *widget);
    // Where the content goes.
    QVBoxLayout *content() const { return m_contentLayout; }
    void setExpanded(bool expanded);
    bool isExpanded() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The chevron that says whether the card is open, in the theme in force.
    void paintToggle();

    QWidget *m_header;
    QHBoxLayout *m_headerRow;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_toggle;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
};
