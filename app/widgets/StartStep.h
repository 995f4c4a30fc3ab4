#pragma once

#include <QString>
#include <Qt>
#include <functional>

class ActionRunner;
class PrimaryButton;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The pages between sign-in and a business (choose, create, join) look alike: a title bar
// (none for an empty title), then one column at most 520 px wide on the page background,
// opened by a heading and a line that says what the step does.
namespace StartStep {

// Lays the page out on `screen` (which must have no layout yet); answers the column.
QVBoxLayout *column(QWidget *screen, const QString &title, int spacing);
// The heading ("heading", `headingSize` px) and the muted line under it (`textSize` px).
void addIntro(QVBoxLayout *column, const QString &heading, int headingSize, const QString &text, int textSize,
              Qt::Alignment alignment = Qt::AlignLeft);
// The step's one field (`name`, showing `hint`) in a white card, under `label` and over a
// centred `note` when given; Enter in it calls `submit`.
QLineEdit *addFieldCard(QVBoxLayout *column, const QString &label, const QString &name, const QString &hint,
                        const QString &note, std::function<void()> submit);
// The step's button (`name`): a press calls `submit`; it shows `runner`'s busy state.
PrimaryButton *addButton(QVBoxLayout *column, ActionRunner *runner, const QString &label, const QString &name,
                         std::function<void()> submit);

} // namespace StartStep
