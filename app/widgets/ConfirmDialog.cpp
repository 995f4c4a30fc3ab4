/*
 * Builds a two-button question and lets a coroutine wait for the answer without blocking the event
 * loop. Both buttons end the dialog through QDialog's accept or reject, which emit finished; ask()
 * resumes on that signal, turns the code into a bool and deletes the dialog.
 */
#include "ConfirmDialog.h"

#include "theme/AppStyle.h"
#include "Text.h"
#include "theme/AppColors.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirmLabel,
                             const QString &cancelLabel)
    : QDialog(parent ? parent->window() : nullptr)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(title);
    setModal(true);
    Text::fillBackground(this, AppColors::surface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(Text::label(title, 20, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("dialogTitle")));
    auto *body = Text::label(text, 14, QFont::Normal, AppColors::darkText, this, QStringLiteral("dialogText"));
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(cancelLabel, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppStyle::mark(cancel, AppStyle::TextAction);
    auto *confirm = new QPushButton(confirmLabel, this);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    AppStyle::mark(confirm, AppStyle::DangerTextAction);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget *parent, QString title, QString text, QString confirmLabel,
                                      QString cancelLabel)
{
    // The parent window can delete the dialog during the wait, so the pointer is checked again
    // before deleteLater().
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(parent, title, text, confirmLabel, cancelLabel);
    dialog->open();
    // Deleted only after the answer arrived: the awaited signal is delivered queued, and a
    // dialog deleted on close would drop it.
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    // Only the confirm button accepts; Escape and closing the window reject, so they count as a
    // no.
    co_return answer == QDialog::Accepted;
}
