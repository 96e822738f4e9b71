#pragma once

#include "features/totp/domain/totp_params.h"

#include <QWidget>

#include <memory>
#include <vector>

class Clock;
class ClockTimer;
class ProviderContainer;
class QLabel;
class QToolButton;
class SecretClipboard;
class TotpRing;

// The current one-time code of a login with its countdown and a copy button. The code follows
// a one-second ticker; it is made again whenever the time step has moved on since the shown
// code, so a late or missed tick never leaves a stale code on screen. Copies go through the
// secret clipboard, which takes them off again.
class TotpWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWarningSeconds = 6; // below this many seconds left the code turns red

    TotpWidget(ProviderContainer &container, const QString &totp, QWidget *parent = nullptr);
    ~TotpWidget() override;

    // A different text is parsed at once; the same text again changes nothing.
    void setTotp(const QString &totp);
    QString totp() const { return m_totp; }

    const TotpParams &params() const { return m_params; }
    QString code() const { return m_code; }
    int remaining() const { return m_remaining; }
    bool isCopied() const { return m_copied; }
    QString formattedCode() const { return formatCode(m_code); }
    // "--- ---" for no code; otherwise the first half (rounded down), a space, the rest.
    static QString formatCode(const QString &code);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void parseAndInit();
    void generateCode();
    void startTimer();
    void tick();
    void regenerateIfStale();
    void onCopy();
    void render();

    Clock &m_clock;
    SecretClipboard &m_clipboard;
    QString m_totp;
    TotpParams m_params;
    QString m_code;
    qint64 m_codeStep = -1; // time step of m_code
    int m_remaining = 30;
    bool m_copied = false;
    std::unique_ptr<ClockTimer> m_ticker;
    std::vector<std::unique_ptr<ClockTimer>> m_copiedTimers;

    QLabel *m_heading;
    QWidget *m_row;
    TotpRing *m_ring;
    QLabel *m_codeLabel;
    QToolButton *m_copy;
    QLabel *m_invalid;
};
