#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <optional>

class QWidget;

// The system's open dialog for one file of any type; none when the user cancels.
class AttachmentFilePicker
{
public:
    virtual ~AttachmentFilePicker() = default;
    virtual std::optional<QString> pickFile(QWidget *parent) = 0;
};

class DialogAttachmentFilePicker : public AttachmentFilePicker
{
public:
    std::optional<QString> pickFile(QWidget *parent) override;
};

inline const Provider<AttachmentFilePicker> attachmentFilePickerProvider{
    [](Ref &) -> std::shared_ptr<AttachmentFilePicker> { return std::make_shared<DialogAttachmentFilePicker>(); }};
