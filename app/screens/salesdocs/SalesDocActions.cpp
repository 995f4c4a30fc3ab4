/*
 * Runs opening an editor and deleting records as coroutines on the screen's ActionRunner. Both
 * return at once while the runner is busy, set its failure text and then hand it the work with a
 * follow-up step.
 */
#include "SalesDocActions.h"

#include "SalesDocParts.h"
#include "widgets/ActionRunner.h"
#include "widgets/Navigator.h"

#include <memory>
#include <optional>

namespace SalesDocActions {

QCoro::Task<void> openEditor(ActionRunner *runner, std::function<QWidget *()> newEditor, std::function<void()> onSaved)
{
    // Checked before the failure text is touched, so a running action keeps its own.
    if (runner->isBusy())
        co_return;
    // Shared by the two lambdas, since the follow-up step has no other way to learn how the editor
    // closed.
    auto saved = std::make_shared<bool>(false);
    runner->setFailureText({});
    auto pending = runner->run(
        [newEditor, saved]() -> QCoro::Task<QString> {
            QWidget *editor = newEditor();
            *saved = (co_await Navigator::push(editor)).toBool();
            co_return QString();
        },
        [onSaved, saved] {
            if (*saved)
                onSaved();
        });
    co_await std::move(pending);
}

QCoro::Task<void> deleteAsked(ActionRunner *runner, QList<qint64> ids, QString title, QString text, QString done,
                              std::function<QCoro::Task<void>(qint64)> remove,
                              std::function<QString(std::exception_ptr)> failure, std::function<void()> after)
{
    if (runner->isBusy())
        co_return;
    runner->setFailureText(std::move(failure));
    QWidget *screen = runner->screen();
    auto pending = runner->askThenRun(
        [screen, title, text]() -> QCoro::Task<std::optional<bool>> {
            auto asking = SalesDocParts::confirmed(screen, title, text);
            co_return co_await std::move(asking);
        },
        [ids, done, remove](bool) -> QCoro::Task<QString> {
            // One after another: if `remove` throws on the second of three ids, the first stays
            // deleted and the third is untouched.
            for (const qint64 id : ids) {
                auto removing = remove(id);
                co_await std::move(removing);
            }
            co_return done;
        },
        std::move(after));
    co_await std::move(pending);
}

} // namespace SalesDocActions
