#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The item's tags as removable chips, and a field to add one. Tags are kept in lower case, in
// the order they were added; the list lives in the editor, which gives it back after a change.
class TagsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TagsEditor(QWidget *parent = nullptr);

    void setTags(const QStringList &tags);
    QStringList tags() const { return m_tags; }
    void setTexts(const QString &heading, const QString &placeholder);
    QLineEdit *input() const { return m_input; }

    // Takes the typed tag into the list.
    void add();

Q_SIGNALS:
    void tagsChanged(QStringList tags);

private:
    void renderChips();

    QStringList m_tags;
    QLabel *m_heading;
    QWidget *m_chips;
    QLineEdit *m_input;
    QToolButton *m_add;
};
