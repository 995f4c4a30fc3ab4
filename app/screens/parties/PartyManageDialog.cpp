/*
 * Asks what to do with a party and reports the answer; archiving or deleting is left to the
 * caller. Callers await ask(), which creates and opens the dialog, waits for it to finish and
 * turns its result code into a Choice. Each button closes the dialog with its own Choice as that
 * code.
 */
#include "PartyManageDialog.h"

#include "theme/AppStyle.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PartyManageDialog::PartyManageDialog(const QString &kind, const QString &partyName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("manageDialog"));
    setWindowTitle(QStringLiteral("Manage %1").arg(kind));
    setModal(true);
    AppStyle::mark(this, AppStyle::PartyDialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = new QLabel(windowTitle());
    title->setObjectName(QStringLiteral("manageTitle"));
    AppStyle::mark(title, AppStyle::PartyDialogTitle);
    auto *text = new QLabel(QStringLiteral("Choose what to do with \"%1\". Archive is safer if you want to keep past "
                                           "history intact.")
                                .arg(partyName));
    text->setObjectName(QStringLiteral("manageText"));
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(title);
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const struct {
        const char *label;
        Choice choice;
        const char *tone;
    } entries[] = {{"Cancel", Cancel, "muted"}, {"Archive", Archive, "brand"}, {"Delete", Delete, "error"}};
    // The label serves as both the button's text and the end of its object name, as in
    // "manageArchive", so rewording a label renames the button too.
    for (const auto &entry : entries) {
        auto *button = new QPushButton(QString::fromLatin1(entry.label));
        button->setObjectName(QStringLiteral("manage") + QString::fromLatin1(entry.label));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        AppStyle::mark(button, AppStyle::PartyDialogChoice);
        AppStyle::setState(button, "tone", QString::fromLatin1(entry.tone));
        // The choice is copied into the handler because `entry` is gone once the loop ends. Cancel
        // is 0, the same code as QDialog::Rejected, so Escape and the Cancel button give the same
        // result.
        connect(button, &QPushButton::clicked, this, [this, choice = entry.choice] { done(choice); });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

QCoro::Task<PartyManageDialog::Choice> PartyManageDialog::ask(QWidget *parent, QString kind, QString partyName)
{
    auto *dialog = new PartyManageDialog(kind, partyName, parent);
    dialog->open();
    // The answer arrives through a call queued on the dialog itself, so it is still there when
    // this resumes; it goes only after that (deleted on close, it would drop the answer).
    const int result = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    // Only the two acting codes are passed on; any other result counts as Cancel, so an unexpected
    // code cannot lead to a deletion.
    co_return result == Archive || result == Delete ? Choice(result) : Cancel;
}
