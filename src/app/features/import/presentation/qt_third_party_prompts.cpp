/*
 * Asks the user for what the third-party imports need: a KeePass file, its password, or an account
 * of two texts. Each method takes the asking page as a context object, opens a dialog over it and
 * awaits the answer without blocking. A cancelled dialog gives nullopt, so callers see one result
 * for every way of not answering.
 */
#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/awaited_file_dialog.h"
#include "features/import/presentation/qt_third_party_prompts.h"
#include "features/import/presentation/third_party_auth_dialogs.h"

#include <QPointer>

namespace {

// The dialogs of the import sources, each window-modal over the page that asked.
class QtThirdPartyPrompts : public ThirdPartyPrompts
{
public:
    QCoro::Task<std::optional<QString>> pickKeePassFile(QPointer<QObject> context) override
    {
        auto *parent = qobject_cast<QWidget *>(context.data());
        // The context may have been deleted or may not be a widget; either way there is no window
        // to open over.
        if (!parent)
            co_return std::nullopt;
        const auto l = LocalizationScope::localizationsNear(parent);
        FileChoice choice;
        choice.title = l ? l->thirdPartyKeePassOpenTitle() : QString();
        choice.format = FileChoice::Format::KeePass;
        QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(parent->window(), choice);
        co_return co_await choosing;
    }

    QCoro::Task<std::optional<QString>> askKeePassPassword(QPointer<QObject> context, QString path) override
    {
        auto *parent = qobject_cast<QWidget *>(context.data());
        const auto l = LocalizationScope::localizationsNear(parent);
        if (!l)
            co_return std::nullopt;
        // The dialog is a child of the page, so it is deleted along with it if the page goes away
        // during the await. The QPointer then turns null.
        QPointer<KeePassAuthDialog> dialog = new KeePassAuthDialog(parent, *l, path);
        QCoro::Task<int> answering = awaitDialog(dialog);
        const int answer = co_await answering;
        std::optional<QString> password;
        // Read before the dialog is deleted below, as the text lives in its input field. Deleting
        // a null pointer does nothing.
        if (dialog && answer == QDialog::Accepted)
            password = dialog->password();
        delete dialog.data();
        co_return password;
    }

    QCoro::Task<std::optional<std::pair<QString, QString>>> askOnePasswordAccount(QPointer<QObject> context) override
    {
        QCoro::Task<std::optional<std::pair<QString, QString>>> asking = askAccount<OnePasswordAuthDialog>(context);
        co_return co_await asking;
    }

    QCoro::Task<std::optional<std::pair<QString, QString>>> askProtonPassAccount(QPointer<QObject> context) override
    {
        QCoro::Task<std::optional<std::pair<QString, QString>>> asking = askAccount<ProtonPassAuthDialog>(context);
        co_return co_await asking;
    }

private:
    // A dialog of two texts over the page; its account() when accepted.
    template<typename Dialog>
    static QCoro::Task<std::optional<std::pair<QString, QString>>> askAccount(QPointer<QObject> context)
    {
        // Dialog must be constructible from a parent and localizations and offer account()
        // returning two strings. It is held and deleted in the same way as the password dialog
        // above.
        auto *parent = qobject_cast<QWidget *>(context.data());
        const auto l = LocalizationScope::localizationsNear(parent);
        if (!l)
            co_return std::nullopt;
        QPointer<Dialog> dialog = new Dialog(parent, *l);
        QCoro::Task<int> answering = awaitDialog(dialog);
        const int answer = co_await answering;
        std::optional<std::pair<QString, QString>> account;
        if (dialog && answer == QDialog::Accepted)
            account = dialog->account();
        delete dialog.data();
        co_return account;
    }
};

} // namespace

std::shared_ptr<ThirdPartyPrompts> makeQtThirdPartyPrompts()
{
    return std::make_shared<QtThirdPartyPrompts>();
}
