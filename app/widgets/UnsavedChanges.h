#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// Editors whose typed work must not vanish on a stray click. A guarded screen describes its form
// as one text; while that text differs from the one taken at the last markClean (the form as
// loaded, or as just saved), its back arrow and the window's close button ask "Discard changes?"
// first. Before the first markClean (still loading) nothing counts as changed.
namespace UnsavedChanges {

void guard(QWidget *screen, std::function<QString()> describeForm);
void markClean(QWidget *screen);
bool hasChanges(const QWidget *screen);

// True when `screen` may go: nothing changed, or the user chose "Discard". A second ask while
// one is open answers false at once.
QCoro::Task<bool> confirmDiscard(QWidget *screen);
// `root` when its form differs from its clean state, else a screen inside it, shown with it,
// whose form does; null when there is none.
QWidget *changedWithin(QWidget *root);
// True when whatever `root` shows may go (a business or a section about to be replaced): no
// shown screen inside it has changes, or the user chose "Discard".
QCoro::Task<bool> confirmDiscardWithin(QWidget *root);
// The back arrow of a screen: it leaves at once, or after the user chose to discard, handing
// `result` to its opener.
QCoro::Task<void> leave(QWidget *screen, QVariant result = {});

// For describing a form: the text of a line, plain-text or combo-box field; empty for none.
QString textOf(const QWidget *field);

} // namespace UnsavedChanges
