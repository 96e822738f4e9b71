#pragma once

#include "core/services/uri_templates.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class EditField;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Composes a URI that is not a web address from a template and a few inputs (host, port, user
// name or device ID) and hands it back. OK waits for the host or device ID the template needs.
class UriTemplateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UriTemplateDialog(QWidget *parent = nullptr);

    // Opens over parent without blocking and returns it; onUri gets the URI of OK once the dialog
    // is closed. Cancel, closing or the parent going away gives nothing.
    static UriTemplateDialog *ask(QWidget *parent, std::function<void(QString)> onUri);

    // Makes the template of kUriTemplates at index the selected one, with new empty inputs: what
    // was typed is dropped, also when the template was already selected.
    void selectTemplate(int index);
    std::optional<int> selectedTemplate() const { return m_selected; }
    // The URI the inputs compose now, or none.
    std::optional<QString> build() const;

private:
    // `onUri` is called only when the dialog was accepted and still exists to read.
    static QCoro::Task<> answer(QPointer<UriTemplateDialog> dialog, std::function<void(QString)> onUri);
    void renderTexts(const AppLocalizations &l);
    void refresh();
    QString labelFor(UriTemplateField field) const;

    const AppLocalizations *m_l10n = nullptr;
    std::optional<int> m_selected;
    QMap<UriTemplateField, EditField *> m_inputs;

    QLabel *m_title = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<QPushButton *> m_chips;
    QFrame *m_divider = nullptr;
    QVBoxLayout *m_inputsLayout = nullptr;
    QFrame *m_previewBox = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
};
