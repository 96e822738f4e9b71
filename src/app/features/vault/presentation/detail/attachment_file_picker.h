#pragma once

#include "foundation/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The system's open dialog for one file of any type, window-modal over `parent`; none when the
// user cancels or the parent goes while it is open.
class AttachmentFilePicker
{
public:
    virtual ~AttachmentFilePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget *parent) = 0;
};

class DialogAttachmentFilePicker : public AttachmentFilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QWidget *parent) override;
};

inline const Provider<AttachmentFilePicker> attachmentFilePickerProvider{
    [](Ref &) -> std::shared_ptr<AttachmentFilePicker> { return std::make_shared<DialogAttachmentFilePicker>(); }};
