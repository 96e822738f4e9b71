#include "core/widgets/awaited_dialog.h"

#include <QDialog>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

struct DialogAwaiter
{
    QDialog *dialog;
    std::shared_ptr<int> result = std::make_shared<int>(QDialog::Rejected);

    // A dialog that is gone already has nothing to wait for.
    bool await_ready() const noexcept { return dialog == nullptr; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            // Not from inside the dialog's own signal: the awaiting code may delete it.
            QTimer::singleShot(0, [handle] { handle.resume(); });
        };
        QObject::connect(dialog, &QDialog::finished, dialog, [result = result, resume](int code) {
            *result = code;
            resume();
        });
        QObject::connect(dialog, &QObject::destroyed, [resume] { resume(); });
        if (!dialog->isVisible())
            dialog->open();
    }
    int await_resume() const noexcept { return *result; }
};

} // namespace

QCoro::Task<int> awaitDialog(QDialog *dialog)
{
    // A named awaiter (docs/coroutines.md, rule 2).
    DialogAwaiter awaiter{dialog};
    const int result = co_await awaiter;
    co_return result;
}
