/*
 * Assembles a page from free functions that share no state beyond the column layout. column()
 * comes first and returns that layout; the other functions take it, parent their widgets to the
 * widget it lays out, and append to it, so the order of calls is the order on screen. The field
 * and the button each take a submit callback, so a caller can give both the same action for Enter
 * and for a press.
 */
#include "StartStep.h"

#include "theme/AppColors.h"
#include "widgets/ActionRunner.h"
#include "widgets/FormFields.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace StartStep {

QVBoxLayout *column(QWidget *screen, const QString &title, int spacing)
{
    Text::fillBackground(screen, AppColors::background);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The top bar is built with its default showBack, so a page with a title also gets a back
    // arrow that leaves the screen.
    if (!title.isEmpty())
        outer->addWidget(new ScreenTopBar(screen, title));
    auto *page = new ScrollPage({.background = AppColors::background,
                                 .margins = QMargins(24, 24, 24, 24),
                                 .columnMargins = QMargins(),
                                 .spacing = spacing,
                                 .maxColumnWidth = 520,
                                 .contentName = QString()},
                                screen);
    // The stretch factor of 1 gives the scrolling page all the height the bar leaves.
    outer->addWidget(page, 1);
    return page->columnLayout();
}

void addIntro(QVBoxLayout *column, const QString &heading, int headingSize, const QString &text, int textSize,
              Qt::Alignment alignment)
{
    // This is the ScrollPage's column widget, not the screen, because the layout was created on
    // that widget.
    QWidget *parent = column->parentWidget();
    QLabel *title = Text::label(heading, headingSize, QFont::Bold, AppColors::darkText, parent, QStringLiteral("heading"));
    QLabel *line = Text::label(text, textSize, QFont::Normal, AppColors::mutedText, parent);
    for (QLabel *label : {title, line}) {
        // Wrapping lets long text grow downwards instead of forcing the column wider.
        label->setWordWrap(true);
        label->setAlignment(alignment);
        column->addWidget(label);
    }
}

QLineEdit *addFieldCard(QVBoxLayout *column, const QString &label, const QString &name, const QString &hint,
                        const QString &note, std::function<void()> submit)
{
    auto *card = new QFrame(column->parentWidget());
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(8);
    // Stays null without a label, which later decides how the field gets its accessible name.
    QLabel *above = nullptr;
    if (!label.isEmpty()) {
        above = Text::label(label, 13, QFont::DemiBold, AppColors::darkText, card);
        layout->addWidget(above);
    }
    auto *field = new QLineEdit(card);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // Named by its label, or by what it asks for when it stands without one.
    if (above)
        FormFields::linkLabel(above, field, label);
    else
        field->setAccessibleName(hint);
    // The field is also the context object, so the connection ends with it. submit is called
    // unchecked and must hold a function.
    QObject::connect(field, &QLineEdit::returnPressed, field, std::move(submit));
    layout->addWidget(field);
    if (!note.isEmpty()) {
        auto *under = Text::label(note, 12, QFont::Normal, AppColors::mutedText, card);
        under->setAlignment(Qt::AlignCenter);
        layout->addWidget(under);
    }
    column->addWidget(card);
    return field;
}

PrimaryButton *addButton(QVBoxLayout *column, ActionRunner *runner, const QString &label, const QString &name,
                         std::function<void()> submit)
{
    auto *button = new PrimaryButton(label, column->parentWidget());
    button->setObjectName(name);
    button->setOnPressed(std::move(submit));
    // The callback holds a plain pointer, so the button must still exist whenever the runner
    // reports a change; runner itself must not be null.
    runner->setBusyChanged([button](bool busy) { button->setLoading(busy); });
    column->addWidget(button);
    return button;
}

} // namespace StartStep
