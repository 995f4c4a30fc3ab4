/*
 * Detects unsaved edits by comparing two texts: what a screen's form describes now and what it
 * described at the last markClean. The describer and the clean text live in a FormGuard child of
 * the screen, found again by its object name. A screen needs guard first, then markClean; until
 * both have run, hasChanges answers false and the coroutines let the screen go without asking.
 */
#include "UnsavedChanges.h"

#include "ConfirmDialog.h"
#include "Navigator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace {

// Rides on the screen as a child, so it goes with it.
class FormGuard : public QObject {
    Q_OBJECT
public:
    FormGuard(QWidget *screen, std::function<QString()> describe) : QObject(screen), describeForm(std::move(describe))
    {
        setObjectName(QStringLiteral("unsavedChangesGuard"));
    }

    std::function<QString()> describeForm;
    // Unset until the first markClean. An empty string is different: it is a real clean state,
    // that of a form described as empty.
    std::optional<QString> clean;
    bool asking = false;
};

// Searches direct children only, so the guard of a screen nested inside never answers for the
// outer one. Null for a null or unguarded screen.
FormGuard *guardOf(const QWidget *screen)
{
    return screen ? screen->findChild<FormGuard *>(QStringLiteral("unsavedChangesGuard"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

namespace UnsavedChanges {

void guard(QWidget *screen, std::function<QString()> describeForm)
{
    // A repeated call swaps the describer but keeps the clean text and any open question.
    if (FormGuard *existing = guardOf(screen))
        existing->describeForm = std::move(describeForm);
    else
        new FormGuard(screen, std::move(describeForm));
}

void markClean(QWidget *screen)
{
    if (FormGuard *guard = guardOf(screen))
        guard->clean = guard->describeForm();
}

bool hasChanges(const QWidget *screen)
{
    const FormGuard *guard = guardOf(screen);
    // Compares content, not edits: with "Ann" clean, typing "Anna" gives true and deleting the
    // last letter gives false again.
    return guard && guard->clean && *guard->clean != guard->describeForm();
}

QCoro::Task<bool> confirmDiscard(QWidget *screen)
{
    if (!hasChanges(screen))
        co_return true;
    // The screen can be deleted while the dialog is open, and its guard with it; the QPointer then
    // reads null after the co_await.
    QPointer<FormGuard> guard = guardOf(screen);
    if (guard->asking)
        co_return false;
    guard->asking = true;
    const bool discard = co_await ConfirmDialog::ask(screen, QStringLiteral("Discard changes?"),
                                                     QStringLiteral("What you entered here has not been saved."),
                                                     QStringLiteral("Discard"), QStringLiteral("Keep editing"));
    if (!guard)
        co_return false;
    guard->asking = false;
    co_return discard;
}

QWidget *changedWithin(QWidget *root)
{
    if (!root)
        return nullptr;
    if (hasChanges(root))
        return root;
    // Pages left inside it but not shown (a section being replaced) count for nothing.
    for (FormGuard *guard : root->findChildren<FormGuard *>(QStringLiteral("unsavedChangesGuard"))) {
        auto *screen = qobject_cast<QWidget *>(guard->parent());
        // isVisibleTo ignores whether root itself is on display, so a hidden root still has its
        // screens checked.
        if (screen && screen->isVisibleTo(root) && hasChanges(screen))
            return screen;
    }
    return nullptr;
}

QCoro::Task<bool> confirmDiscardWithin(QWidget *root)
{
    QWidget *changed = changedWithin(root);
    if (!changed)
        co_return true;
    co_return co_await confirmDiscard(changed);
}

QCoro::Task<void> leave(QWidget *screen, QVariant result)
{
    QPointer<QWidget> self(screen);
    const bool go = co_await confirmDiscard(screen);
    if (go && self)
        Navigator::pop(self, std::move(result));
}

QString textOf(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *box = qobject_cast<const QComboBox *>(field))
        return box->currentText();
    return {};
}

} // namespace UnsavedChanges

#include "UnsavedChanges.moc"
