#include "features/vault/presentation/detail/attachment_file_picker.h"

#include <QFileDialog>

std::optional<QString> DialogAttachmentFilePicker::pickFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
