#include "features/vault/presentation/detail/attachment_file_picker.h"

#include "core/widgets/awaited_file_dialog.h"

QCoro::Task<std::optional<QString>> DialogAttachmentFilePicker::pickFile(QWidget *parent)
{
    QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(parent, FileChoice());
    co_return co_await choosing;
}
