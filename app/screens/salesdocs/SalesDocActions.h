#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <exception>
#include <functional>

class ActionRunner;
class QWidget;

// The actions the order and quotation screens take alike, run on their screen's runner.
namespace SalesDocActions {

// Opens the editor `newEditor` makes, unless an action runs; `onSaved` runs when it closes
// having saved.
QCoro::Task<void> openEditor(ActionRunner *runner, std::function<QWidget *()> newEditor, std::function<void()> onSaved);

// Unless an action runs: asks `title` and `text` on the runner's screen, then deletes `ids` in
// turn with `remove`; the first failure stops there and reads through `failure` (the runner's
// default when empty). Success says `done` and runs `after`.
QCoro::Task<void> deleteAsked(ActionRunner *runner, QList<qint64> ids, QString title, QString text, QString done,
                              std::function<QCoro::Task<void>(qint64)> remove,
                              std::function<QString(std::exception_ptr)> failure, std::function<void()> after);

} // namespace SalesDocActions
