#pragma once

#include "foundation/state/provider_container.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class ClockTimer;
class InfoBanner;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// Makes an alias at the configured service by itself once shown, offers it with copy, "New
// alias" and "Use", and hands the chosen one back. Follows the stored configuration while open.
class EmailAliasDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kCopiedMarkMs = 2000;

    enum class ErrorKind { None, NotConfigured, ApiError };

    explicit EmailAliasDialog(ProviderContainer &container, QWidget *parent = nullptr);
    ~EmailAliasDialog() override;

    // Opens over parent without blocking; onChosen gets the alias of "Use". Closing it any
    // other way gives nothing.
    static EmailAliasDialog *ask(ProviderContainer &container, QWidget *parent, std::function<void(QString)> onChosen);

    std::optional<QString> alias() const { return m_alias; }
    bool isBusy() const { return m_busy; }
    bool isCopied() const { return m_copied; }
    ErrorKind errorKind() const { return m_error; }

Q_SIGNALS:
    void aliasChosen(const QString &alias);

private:
    void buildUi();
    void renderTexts(const AppLocalizations &l);
    void render();
    QCoro::Task<> generate();
    void copy();
    void openSettings();

    ProviderContainer &m_container;
    ProviderSubscription m_configSub;
    const AppLocalizations *m_l10n = nullptr;
    std::optional<QString> m_alias;
    bool m_busy = false;
    bool m_copied = false;
    ErrorKind m_error = ErrorKind::None;
    std::unique_ptr<ClockTimer> m_copiedTimer;

    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_providerChip = nullptr;
    QToolButton *m_settingsButton = nullptr;
    InfoBanner *m_notConfigured = nullptr;
    QWidget *m_busyIndicator = nullptr;
    InfoBanner *m_errorBanner = nullptr;
    QWidget *m_aliasArea = nullptr;
    QLabel *m_generatedLabel = nullptr;
    QLabel *m_aliasText = nullptr;
    QToolButton *m_copyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_regenerateButton = nullptr;
    QPushButton *m_useButton = nullptr;
};
