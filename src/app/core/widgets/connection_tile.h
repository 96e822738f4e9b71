#pragma once

#include <QFrame>

class BusyIndicator;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The card of one connectable service: a 44 × 44 mark, the name over the connection state;
// Connect or Disconnect at the right (a spinner while an operation of it runs); and, once
// connected, a row of actions below a divider, unavailable while busy. Subclasses draw the mark
// and fill the action row.
class ConnectionTile : public QFrame
{
    Q_OBJECT
public:
    void render(bool connected, bool busy);

Q_SIGNALS:
    void connectRequested();
    void disconnectRequested();

protected:
    ConnectionTile(const QString &name, QFont::Weight nameWeight, QWidget *parent);

    QLabel *mark() const { return m_mark; }
    // The top row; controls a subclass appends come after Connect and Disconnect.
    QHBoxLayout *headerRow() const { return m_headerRow; }
    QHBoxLayout *actionRow() const { return m_actionRow; }
    // An outlined button in the action row; it is unavailable while the tile is busy.
    QPushButton *addAction(const QString &objectName);
    // The texts of the current language; the buttons' accessible names add the service's name.
    void setTexts(const QString &connected, const QString &notConnected, const QString &connect,
                  const QString &disconnect);
    static void nameAction(QPushButton *button, const QString &text, const QString &serviceName);
    // Colours that follow the theme; subclasses redraw their mark and action icons here too.
    virtual void renderColours();

private:
    void renderState();

    QString m_name;
    bool m_connected = false;
    bool m_busy = false;
    QHBoxLayout *m_headerRow;
    QLabel *m_mark;
    QLabel *m_stateIcon;
    QLabel *m_stateText;
    BusyIndicator *m_spinner;
    QPushButton *m_connect;
    QPushButton *m_disconnect;
    QFrame *m_divider;
    QWidget *m_actions;
    QHBoxLayout *m_actionRow;
    QList<QPushButton *> m_actionButtons;
    QString m_connectedText;
    QString m_notConnectedText;
};
