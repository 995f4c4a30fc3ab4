// Leaving an editor with unsaved changes: the back arrow and the window's close button ask first,
// an untouched, still loading or saved form goes at once, and one question is open at a time.
#include "WidgetTest.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Navigator.h"
#include "widgets/NavigatorHost.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/UnsavedChanges.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A form of one field behind the shared title bar, guarded as the editors guard theirs.
QWidget *editor(const QString &name, bool loaded = true)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new ScreenTopBar(page, name));
    auto *field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("field"));
    column->addWidget(field);
    // The guard gets a function rather than a value, so the field's present text can be read again
    // each time the page is compared with its clean state.
    UnsavedChanges::guard(page, [field] { return UnsavedChanges::textOf(field); });
    // A page never marked clean stands for a form still loading: it has no clean state to differ
    // from, so typing into it must not lead to a question.
    if (loaded)
        UnsavedChanges::markClean(page);
    return page;
}

// Writes `result` only once the pushed page has been left. An empty optional therefore means the
// page is still open, and one holding an invalid QVariant means it was left without a value.
// `result` is a reference and has to outlive the suspended coroutine.
QCoro::Task<void> openAndRecord(QWidget *page, std::optional<QVariant> &result)
{
    result = co_await Navigator::push(page);
}

// Looks through the whole application, not one page, and counts visible dialogs only, so a
// dismissed dialog that still exists as a hidden widget is not taken for an open question.
QList<ConfirmDialog *> openQuestions()
{
    QList<ConfirmDialog *> shown;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<ConfirmDialog *>(top); dialog && dialog->isVisible())
            shown.append(dialog);
    return shown;
}

// A missing child, or one that is neither label nor button, gives "(none)", so a comparison fails
// with readable text instead of following a null pointer.
QString labelOf(QWidget *root, const QString &name)
{
    auto *widget = root->findChild<QWidget *>(name);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    return QStringLiteral("(none)");
}

} // namespace

TEST(UnsavedChanges, TheBackArrowAsksOnlyWhileTheFormDiffersFromItsCleanState)
{
    NavigatorHost host;
    host.resize(500, 400);
    host.show();
    // An unguarded page at the bottom gives the back arrow somewhere to return to.
    Navigator::replaceStack(new QWidget);
    const struct {
        const char *name;
        bool loaded;
        QString typed;
        bool savedAfterTyping;
        bool asks;
    } cases[] = {
        {"untouched", true, {}, false, false},
        {"typed", true, "Meera", false, true},
        {"typed then saved", true, "Meera", true, false},
        {"typed while loading", false, "Meera", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QVariant> result;
        QWidget *page = editor(c.name, c.loaded);
        openAndRecord(page, result);
        if (!c.typed.isEmpty())
            type(page, "field", c.typed);
        if (c.savedAfterTyping)
            UnsavedChanges::markClean(page);
        // In the loading case the field holds "Meera" and this is still false, because markClean
        // never ran.
        EXPECT_EQ(UnsavedChanges::hasChanges(page), c.asks);
        click(page, "backButton");
        if (!c.asks) {
            WAIT_UNTIL(result.has_value(), 5000);
            EXPECT_TRUE(openQuestions().isEmpty());
            continue;
        }
        // This returns from the test when it times out, so constFirst() below is never called on
        // an empty list.
        WAIT_UNTIL(openQuestions().size() == 1, 5000);
        ConfirmDialog *question = openQuestions().constFirst();
        EXPECT_EQ(labelOf(question, "dialogTitle"), "Discard changes?");
        EXPECT_EQ(labelOf(question, "cancelButton"), "Keep editing");
        EXPECT_EQ(labelOf(question, "confirmButton"), "Discard");
        // Asked again while the question is open (a second press, the close button): no second one.
        UnsavedChanges::leave(page);
        // A wrongly opened second dialog could appear late, so pending events run before the
        // count.
        settleEvents();
        EXPECT_EQ(openQuestions().size(), 1);

        click(question, "cancelButton");
        WAIT_UNTIL(openQuestions().isEmpty(), 5000);
        // The same holds for a result that must not arrive: the coroutine gets its chance to
        // resume before the check.
        settleEvents();
        EXPECT_FALSE(result.has_value()) << "kept editing";
        EXPECT_EQ(Navigator::top(), page);
        EXPECT_EQ(child<QLineEdit>(page, "field")->text(), c.typed);

        click(page, "backButton");
        WAIT_UNTIL(openQuestions().size() == 1, 5000);
        click(openQuestions().constFirst(), "confirmButton");
        WAIT_UNTIL(result.has_value(), 5000);
        EXPECT_FALSE(result->isValid()) << "left without a result";
    }
}

TEST(UnsavedChanges, TheWindowCloseButtonAsksForAChangedScreenAnywhereOnTheStack)
{
    NavigatorHost host;
    host.resize(500, 400);
    host.show();
    Navigator::replaceStack(new QWidget);
    QWidget *changed = editor("changed");
    Navigator::push(changed);
    type(changed, "field", "Half-written bill");
    // The changed form now lies under an untouched one, so looking at the top screen alone would
    // miss it.
    Navigator::push(editor("untouched on top"));

    // close() has to answer at once while the user's choice comes later through the event loop, so
    // it reports a refusal first.
    EXPECT_FALSE(host.close()) << "refused while the question is open";
    WAIT_UNTIL(openQuestions().size() == 1, 5000);
    click(openQuestions().constFirst(), "cancelButton");
    WAIT_UNTIL(openQuestions().isEmpty(), 5000);
    settleEvents();
    EXPECT_TRUE(host.isVisible());
    // The plain base page, the changed form and the untouched one make 3: keeping on editing
    // removed none of them.
    EXPECT_EQ(Navigator::depth(), 3);

    EXPECT_FALSE(host.close());
    WAIT_UNTIL(openQuestions().size() == 1, 5000);
    click(openQuestions().constFirst(), "confirmButton");
    // Confirming closes the window without another close() call from here.
    WAIT_UNTIL(!host.isVisible(), 5000);

    // With nothing changed the window closes at once.
    host.show();
    // Whatever the form holds now becomes its clean state, so no guarded screen differs and
    // close() is accepted directly.
    UnsavedChanges::markClean(changed);
    EXPECT_TRUE(host.close());
    EXPECT_TRUE(openQuestions().isEmpty());
}
